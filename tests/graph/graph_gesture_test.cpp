// Mouse, wheel and finger gestures on a graph's axis strips and plot area,
// sent as the outputs deliver them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_data.h"
#include "tests/graph/fake_curve.h"
#include "tests/graph/graph_test_display.h"

namespace {

// A band-1 spectrum of 4096 bins in megahertz (x 0 … 2457, shown to 2460) and dBFS on a
// full screen; its curve rises from -80 to -40.
class graph_gestures : public ::testing::Test
{
 protected:
  graph_test_display screen{1920, 1080};
  graph* g;
  double extent = 4095 * 0.6;
  curve_counts counts;

  void SetUp() override
  {
    auto* d = new graph_data<float>(1, 1, 4096, 0, 0.6, 1);
    std::vector<float> rising(4096);
    for (int i = 0; i < 4096; i++)
      rising[i] = -80 + 40 * i / 4095.0f;
    d->curves[0] = new fake_curve<float>(rising, &counts);
    g = new graph(d, "Band 1", "MHz", "dBFS", 0, extent, -110, -10);
    screen.add(g);
    screen.frame();
  }

  // Display position of a pixel given relative to the plot rectangle.
  point at(double px, double py)
  {
    point o = g->absolute_origin();
    return {o.x + g->plot_left + (int)px, o.y + g->plot_top + (int)py};
  }
  int pw() { return g->plot_width(); }
  int ph() { return g->plot_height(); }
  double xspan() { return g->view_xmax - g->view_xmin; }
  double yspan() { return g->view_ymax - g->view_ymin; }
  bool mouse(int type, double px, double py, int buttons = 1, int value = 0)
  {
    point p = at(px, py);
    return screen.mouse(type, p.x, p.y, buttons, value);
  }
  bool two(int type, point a, point b, int value = 0)
  {
    return screen.fingers(type, {at(a.x, a.y), at(b.x, b.y)}, value);
  }
  // Tolerance of a value placed under a pixel: a pixel plus the rounding of the ends.
  double x_pixel_tolerance() { return xspan() / pw() + power_of_ten_not_below(xspan()) / 1000; }
  double y_pixel_tolerance() { return yspan() / ph() + power_of_ten_not_below(yspan()) / 1000; }
};

struct wheel_case
{
  const char* where;
  double fx, fy;  // pointer at these fractions of the plot (beyond 0 … 1: on a strip)
  int steps;
  bool zooms_x;
};

class wheel_zoom : public graph_gestures, public ::testing::WithParamInterface<wheel_case>
{};

// The axis whose edge the pointer is nearest zooms, about the value under it.
TEST_P(wheel_zoom, zooms_the_nearer_axis_about_the_pointer)
{
  const wheel_case& c = GetParam();
  g->set_x_range(true, 500, 1500);
  g->set_y_range(true, -100, -20);
  double px = c.fx * pw(), py = c.fy * ph();
  double x_under = g->x_at(px), y_under = g->y_at(py);
  double xs = xspan(), ys = yspan();
  EXPECT_TRUE(mouse(EVENT_WHEEL, px, py, 0, c.steps)) << c.where;
  double factor = std::pow(1.2, c.steps);
  if (c.zooms_x)
  {
    EXPECT_NEAR(xspan(), xs * factor, xs * 0.002) << c.where;
    EXPECT_NEAR(g->x_at(px), x_under, x_pixel_tolerance()) << c.where;
    EXPECT_DOUBLE_EQ(yspan(), ys) << c.where;
  }
  else
  {
    EXPECT_NEAR(yspan(), ys * factor, ys * 0.002) << c.where;
    EXPECT_NEAR(g->y_at(py), y_under, y_pixel_tolerance()) << c.where;
    EXPECT_DOUBLE_EQ(xspan(), xs) << c.where;
  }
  EXPECT_EQ(g->redraw_countdown, 2);
}

INSTANTIATE_TEST_SUITE_P(graph, wheel_zoom,
                         ::testing::Values(wheel_case{"plot near left edge", 0.05, 0.5, 1, false},
                                           wheel_case{"plot near right edge", 0.97, 0.4, -1, false},
                                           wheel_case{"plot near bottom", 0.5, 0.95, 1, true},
                                           wheel_case{"plot near top", 0.3, 0.02, -2, true},
                                           wheel_case{"y axis strip", -0.02, 0.3, 1, false},
                                           wheel_case{"x axis strip", 0.6, 1.02, -1, true}));

// Zooming out stops at the band and a twentieth of it either side, on x and on y alike; a double
// click on the x strip then shows the whole band, on the y strip a range holding the data, as do
// "Full Span" and "Auto Y".
TEST_F(graph_gestures, wheel_zoom_out_stops_at_the_band_and_double_clicks_go_home)
{
  double last = xspan();
  for (int i = 0; i < 25; i++)
  {
    mouse(EVENT_WHEEL, pw() / 2, ph() - 5, 0, 1);
    mouse(EVENT_WHEEL, 5, ph() / 2, 0, 1);
    EXPECT_GE(xspan(), last);
    last = xspan();
  }
  EXPECT_LE(xspan(), 1.1 * 4096 * 0.6 + 1);
  EXPECT_GT(xspan(), 4096 * 0.6);
  EXPECT_GE(g->view_xmin, -0.05 * extent - 1);
  // Data -80 ... -40 in a graph opened at -110 ... -10: that and 100 dB either side, at most.
  EXPECT_GE(g->view_ymin, -210 - 1);
  EXPECT_LE(g->view_ymax, 90 + 1);

  // Two clicks on the x strip.
  EXPECT_TRUE(mouse(EVENT_PRESS, 300, ph() + 10));
  EXPECT_TRUE(mouse(EVENT_RELEASE, 300, ph() + 10));
  EXPECT_TRUE(mouse(EVENT_PRESS, 302, ph() + 11));
  EXPECT_TRUE(mouse(EVENT_RELEASE, 302, ph() + 11));
  EXPECT_NEAR(g->view_xmin, 0, 1e-9);
  EXPECT_NEAR(g->view_xmax, 2457.6, 1e-9);
  // Two taps on the y strip.
  EXPECT_TRUE(screen.fingers(EVENT_PRESS, {at(-10, 200)}));
  screen.fingers(EVENT_RELEASE, {at(-10, 200)});
  EXPECT_TRUE(screen.fingers(EVENT_PRESS, {at(-10, 205)}));
  screen.fingers(EVENT_RELEASE, {at(-10, 205)});
  EXPECT_NEAR(g->view_ymin, -84, 0.5);
  EXPECT_NEAR(g->view_ymax, -36, 0.5);
  // Clicks far apart in time or place are no double click.
  g->set_x_range(true, 500, 1000);
  mouse(EVENT_PRESS, 300, ph() + 10);
  mouse(EVENT_RELEASE, 300, ph() + 10);
  mouse(EVENT_PRESS, 600, ph() + 10);
  mouse(EVENT_RELEASE, 600, ph() + 10);
  EXPECT_NEAR(xspan(), 500, 1);
  g->strip_press_us -= GRAPH_DOUBLE_TAP_US + 1;
  mouse(EVENT_PRESS, 600, ph() + 10);
  mouse(EVENT_RELEASE, 600, ph() + 10);
  EXPECT_NEAR(xspan(), 500, 1);
}

TEST_F(graph_gestures, wheel_then_two_frames_repaint_the_ticks)
{
  std::vector<double> before(g->x_ticks.values, g->x_ticks.values + g->x_ticks.count);
  mouse(EVENT_WHEEL, pw() / 2, ph() - 5, 0, -3);
  screen.frame();
  EXPECT_FALSE(g->needs_redraw);
  screen.frame();
  EXPECT_TRUE(g->needs_redraw);
  screen.frame();
  std::vector<double> after(g->x_ticks.values, g->x_ticks.values + g->x_ticks.count);
  EXPECT_NE(before, after);
  EXPECT_DOUBLE_EQ(after.front(), g->view_xmin);
  EXPECT_DOUBLE_EQ(after.back(), g->view_xmax);
}

// The grabbed value follows the pointer, wherever it goes while captured.
TEST_F(graph_gestures, mouse_drag_on_the_x_strip_pans_x)
{
  g->set_x_range(true, 500, 1500);
  double grabbed = g->x_at(400);
  double ys = yspan(), y0 = g->view_ymin;
  EXPECT_TRUE(mouse(EVENT_PRESS, 400, ph() + 5));
  EXPECT_TRUE(mouse(EVENT_DRAG, 250, -300));  // far above the strip: still ours
  EXPECT_NEAR(g->x_at(250), grabbed, x_pixel_tolerance());
  EXPECT_NEAR(xspan(), 1000, 1e-9);
  EXPECT_EQ(g->view_ymin, y0);
  EXPECT_EQ(yspan(), ys);
  screen.frame();
  EXPECT_TRUE(mouse(EVENT_RELEASE, 250, -300));
  EXPECT_TRUE(g->needs_redraw);
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_gestures, mouse_drag_on_the_y_strip_pans_y)
{
  g->set_y_range(true, -100, -20);
  double grabbed = g->y_at(100);
  EXPECT_TRUE(mouse(EVENT_PRESS, -10, 100));
  EXPECT_TRUE(mouse(EVENT_DRAG, -10, 300));
  EXPECT_NEAR(g->y_at(300), grabbed, y_pixel_tolerance());
  EXPECT_NEAR(yspan(), 80, 1e-9);
  EXPECT_TRUE(mouse(EVENT_RELEASE, -10, 300));
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_gestures, a_pan_that_would_leave_the_data_is_refused)
{
  g->set_x_range(true, 50, 1050);
  EXPECT_TRUE(mouse(EVENT_PRESS, 1, ph() + 5));
  EXPECT_TRUE(mouse(EVENT_DRAG, pw() - 1, ph() + 5));  // would leave less than 100 on data
  EXPECT_NEAR(g->view_xmin, 50, 1e-9);
  EXPECT_TRUE(mouse(EVENT_RELEASE, pw() - 1, ph() + 5));
}

// Holding: the 5th repeat goes home, the 15th shows all data and ends the touch.
TEST_F(graph_gestures, mouse_holds_on_the_strips)
{
  g->set_x_range(true, 500, 700);
  g->set_y_range(true, -50, -40);
  mouse(EVENT_PRESS, 100, ph() + 5);
  EXPECT_FALSE(mouse(EVENT_HOLD, 100, ph() + 5, 1, 4));
  EXPECT_TRUE(mouse(EVENT_HOLD, 100, ph() + 5, 1, 5));
  EXPECT_NEAR(g->view_xmin, 0, 1e-9);
  EXPECT_NEAR(g->view_xmax, 2460, 1e-9);
  EXPECT_NE(screen.capture_list.head, nullptr);
  g->set_x_range(true, 500, 700);
  int ignored = screen.ignore_requests;
  EXPECT_TRUE(mouse(EVENT_HOLD, 100, ph() + 5, 1, 15));
  EXPECT_NEAR(g->view_xmin, 0, 1e-9);
  EXPECT_NEAR(g->view_xmax, 2460, 1e-9);  // 4096 × 0.6 rounded to tens
  EXPECT_EQ(screen.ignore_requests, ignored + 1);
  EXPECT_EQ(screen.capture_list.head, nullptr);

  // On y: the 5th proposes a range from the data, the 15th goes home.
  mouse(EVENT_PRESS, -10, 100);
  EXPECT_TRUE(mouse(EVENT_HOLD, -10, 100, 1, 5));
  EXPECT_NEAR(g->view_ymin, -84, 1e-9);
  EXPECT_NEAR(g->view_ymax, -36, 1e-9);
  EXPECT_TRUE(mouse(EVENT_HOLD, -10, 100, 1, 15));
  EXPECT_NEAR(g->view_ymin, -110, 1e-9);
  EXPECT_NEAR(g->view_ymax, -10, 1e-9);
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_gestures, middle_button_pans_both_axes_in_the_plot)
{
  g->set_x_range(true, 500, 1500);
  g->set_y_range(true, -100, -20);
  double gx = g->x_at(300), gy = g->y_at(200);
  EXPECT_TRUE(mouse(EVENT_PRESS, 300, 200, 2));
  EXPECT_TRUE(mouse(EVENT_DRAG, 400, 260, 2));
  EXPECT_NEAR(g->x_at(400), gx, x_pixel_tolerance());
  EXPECT_NEAR(g->y_at(260), gy, y_pixel_tolerance());
  EXPECT_TRUE(mouse(EVENT_RELEASE, 400, 260, 2));
  EXPECT_EQ(screen.capture_list.head, nullptr);
  EXPECT_EQ(screen.rejected_beeps, 0);
}

struct rejected_case
{
  const char* what;
  bool is_mouse;
  int buttons;
  int fingers;
  int type;
};

class plot_rejects : public graph_gestures, public ::testing::WithParamInterface<rejected_case>
{};

// Anything the plot area has no use for is refused audibly, and the rest of
// the touch is ignored.
TEST_P(plot_rejects, with_the_rejected_beep)
{
  const rejected_case& c = GetParam();
  event e{};
  e.type = c.type;
  e.is_mouse = c.is_mouse;
  e.buttons = (uint8_t)c.buttons;
  e.touch_count = c.fingers;
  for (int i = 0; i < EVENT_MAX_POSITIONS; i++)
    e.position[i] = at(100 + 40 * i, 100 + 10 * i);
  EXPECT_TRUE(screen.handle_event(&e)) << c.what;
  EXPECT_EQ(screen.rejected_beeps, 1) << c.what;
  EXPECT_EQ(screen.ignore_requests, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(graph, plot_rejects,
                         ::testing::Values(rejected_case{"right button", true, 4, 0, EVENT_PRESS},
                                           rejected_case{"three fingers", false, 0, 3, EVENT_PRESS},
                                           rejected_case{"four fingers drag", false, 0, 4,
                                                         EVENT_DRAG}));

struct tap_case
{
  const char* what;
  bool is_mouse;
  std::vector<int> types;  // after the press, at the press point unless moved
  int moved;               // pixels the moves go right of the press point
  bool resets;
};

class plot_taps : public graph_gestures, public ::testing::WithParamInterface<tap_case>
{};

// A tap in the plot restarts averages and peak holds with the accepted beep; a touch that moves
// off is refused, and the curves keep what they hold (a held one places a marker).
TEST_P(plot_taps, restart_the_curves_only_when_lifted_on_the_spot)
{
  const tap_case& c = GetParam();
  auto send = [&](int type, int dx) {
    event e{};
    e.type = type;
    e.is_mouse = c.is_mouse;
    e.buttons = c.is_mouse && type != EVENT_RELEASE ? 1 : 0;
    e.touch_count = 1;
    e.position[0] = at(300 + dx, 200);
    e.value = type == EVENT_HOLD ? 1 : 0;
    return screen.handle_event(&e);
  };
  EXPECT_TRUE(send(EVENT_PRESS, 0)) << c.what;
  EXPECT_EQ(screen.beeps(), 0) << c.what;
  for (int type : c.types)
    if (screen.ignore_requests == 0)  // a refusal has the display drop the rest of the touch
      send(type, type == EVENT_DRAG ? c.moved : 0);
  EXPECT_EQ(counts.reset, c.resets ? 1 : 0) << c.what;
  EXPECT_EQ(screen.accepted_beeps, c.resets ? 1 : 0) << c.what;
  EXPECT_EQ(screen.rejected_beeps, c.resets ? 0 : 1) << c.what;
  EXPECT_EQ(screen.capture_list.head, nullptr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    graph, plot_taps,
    ::testing::Values(tap_case{"quick touch", false, {EVENT_RELEASE}, 0, true},
                      tap_case{"browser tap", false, {EVENT_DRAG, EVENT_RELEASE}, 0, true},
                      tap_case{"touch with jitter", false, {EVENT_DRAG, EVENT_RELEASE}, 10, true},
                      tap_case{"left click", true, {EVENT_RELEASE}, 0, true},
                      tap_case{"moved touch", false, {EVENT_DRAG, EVENT_RELEASE}, 11, false},
                      tap_case{"left button drag", true, {EVENT_DRAG, EVENT_RELEASE}, 40, false}));

// Keys go to whoever takes them, wherever the pointer is.
TEST_F(graph_gestures, keys_over_the_graph_are_left_to_others)
{
  for (int type : {EVENT_KEY_DOWN, 8, EVENT_KEY_UP})
    for (point p : {at(300, 200), at(300, ph() + 5), at(-5, 200)})
    {
      event e{};
      e.type = type;
      e.key_code = 30;
      e.key_char = 'a';
      e.position[0] = p;
      EXPECT_FALSE(screen.handle_event(&e)) << type;
    }
  EXPECT_EQ(screen.beeps(), 0);
  EXPECT_EQ(screen.ignore_requests, 0);
}

TEST_F(graph_gestures, five_fingers_in_the_plot_are_left_to_others)
{
  event e{};
  e.type = EVENT_PRESS;
  e.touch_count = 5;
  for (int i = 0; i < EVENT_MAX_POSITIONS; i++)
    e.position[i] = at(100 + 40 * i, 100);
  EXPECT_FALSE(screen.handle_event(&e));
  EXPECT_EQ(screen.rejected_beeps, 0);
}

// Two fingers on the x strip: the values under them stay under them.
TEST_F(graph_gestures, pinch_on_the_x_strip)
{
  g->set_x_range(true, 500, 1500);
  double a1 = g->x_at(200), a2 = g->x_at(600);
  double ys = yspan();
  EXPECT_TRUE(two(EVENT_PRESS, {200, ph() + 5}, {600, ph() + 5}));
  EXPECT_TRUE(two(EVENT_DRAG, {100, ph() + 5}, {800, ph() + 5}));
  EXPECT_NEAR(g->x_at(100), a1, x_pixel_tolerance());
  EXPECT_NEAR(g->x_at(800), a2, x_pixel_tolerance());
  EXPECT_EQ(yspan(), ys);
  EXPECT_TRUE(two(EVENT_RELEASE, {100, ph() + 5}, {800, ph() + 5}));
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_gestures, pinch_on_the_y_strip)
{
  g->set_y_range(true, -100, -20);
  double a1 = g->y_at(100), a2 = g->y_at(300);
  EXPECT_TRUE(two(EVENT_PRESS, {-10, 100}, {-10, 300}));
  EXPECT_TRUE(two(EVENT_DRAG, {-10, 150}, {-10, 250}));
  EXPECT_NEAR(g->y_at(150), a1, y_pixel_tolerance());
  EXPECT_NEAR(g->y_at(250), a2, y_pixel_tolerance());
}

struct pinch_case
{
  int dx, dy;
  bool x, y;
};

class plot_pinch : public graph_gestures, public ::testing::WithParamInterface<pinch_case>
{};

// The fingers' layout at the press chooses the axes: a column pinches y, a
// row or a flat slant x, a steep slant y, and a slant near the diagonal both.
TEST_P(plot_pinch, chooses_its_axes_from_the_fingers)
{
  const pinch_case& c = GetParam();
  g->set_x_range(true, 500, 1500);
  g->set_y_range(true, -100, -20);
  double xs = xspan(), ys = yspan();
  point a = {300, 200}, b = {300 + c.dx, 200 + c.dy};
  EXPECT_TRUE(two(EVENT_PRESS, a, b));
  // Spread the fingers to twice their distance about their middle.
  point a2 = {a.x - c.dx / 2, a.y - c.dy / 2}, b2 = {b.x + c.dx / 2, b.y + c.dy / 2};
  EXPECT_TRUE(two(EVENT_DRAG, a2, b2));
  EXPECT_EQ(xspan() < xs * 0.9, c.x) << c.dx << "," << c.dy;
  EXPECT_EQ(yspan() < ys * 0.9, c.y) << c.dx << "," << c.dy;
  EXPECT_TRUE(two(EVENT_RELEASE, a2, b2));
  EXPECT_EQ(screen.capture_list.head, nullptr);
  EXPECT_EQ(g->redraw_countdown, 5);
}

INSTANTIATE_TEST_SUITE_P(graph, plot_pinch,
                         ::testing::Values(pinch_case{0, 100, false, true},
                                           pinch_case{200, 0, true, false},
                                           pinch_case{200, 100, true, false},
                                           pinch_case{120, 100, true, true},
                                           pinch_case{40, 100, false, true}));

TEST_F(graph_gestures, two_fingers_on_one_pixel_are_refused)
{
  EXPECT_TRUE(two(EVENT_PRESS, {300, 200}, {300, 200}));
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(screen.ignore_requests, 1);
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_gestures, two_finger_holds_in_the_plot)
{
  g->set_x_range(true, 500, 700);
  g->set_y_range(true, -50, -40);
  screen.frame();
  two(EVENT_PRESS, {300, 200}, {500, 300});
  EXPECT_TRUE(two(EVENT_HOLD, {300, 200}, {500, 300}, 5));
  EXPECT_NEAR(g->view_xmin, 0, 1e-9);
  EXPECT_NEAR(g->view_xmax, 2460, 1e-9);
  EXPECT_NEAR(g->view_ymin, -84, 1e-9);  // the curve's -80 … -40 and a tenth more
  g->set_x_range(true, 500, 700);
  EXPECT_TRUE(two(EVENT_HOLD, {300, 200}, {500, 300}, 15));
  EXPECT_NEAR(g->view_xmax, 2460, 1e-9);
  EXPECT_NEAR(g->view_ymin, -110, 1e-9);
  EXPECT_EQ(screen.capture_list.head, nullptr);
  EXPECT_EQ(screen.ignore_requests, 1);
}

}  // namespace

namespace {

// A browser may send any 32-bit position; while a strip holds the capture they all reach it.
TEST_F(graph_gestures, positions_at_the_ends_of_the_int_range_leave_the_view_finite)
{
  const int far[] = {INT32_MIN, -1, INT32_MAX};
  EXPECT_TRUE(mouse(EVENT_PRESS, 100, ph() + 5));
  for (int x : far)
    for (int y : far)
    {
      EXPECT_TRUE(screen.mouse(EVENT_DRAG, x, y));
      EXPECT_TRUE(std::isfinite(g->view_xmin) && std::isfinite(g->view_xmax)) << x << "," << y;
    }
  EXPECT_TRUE(screen.mouse(EVENT_RELEASE, INT32_MAX, INT32_MIN));
  event e{};
  e.type = EVENT_PRESS;
  e.touch_count = 2;
  e.position[0] = at(100, 100);
  e.position[1] = {INT32_MIN, INT32_MAX};
  EXPECT_TRUE(screen.handle_event(&e));
  e.type = EVENT_DRAG;
  e.position[1] = {INT32_MAX, INT32_MIN};
  EXPECT_TRUE(screen.handle_event(&e));
  EXPECT_TRUE(std::isfinite(g->view_xmin) && std::isfinite(g->view_ymin));
  EXPECT_GT(g->view_xmax, g->view_xmin);
  EXPECT_GT(g->view_ymax, g->view_ymin);
}

}  // namespace
