// Markers on made-up curves: placed by a held press, moved by a drag that starts on them, read
// off their curve as it changes, walked from peak to peak, and shown in the status lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "data/spectrum_window.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "tests/graph/fake_curve.h"
#include "tests/graph/graph_test_display.h"
#include "util/time_of_day.h"

namespace {

constexpr int POINTS = 4096;

// Bin powers of a sinusoid seen through the engine's flat-top window, `level` dB at fractional
// bin `at`: the lobe's bins add up to the tone's power times the window's noise bins.
void add_tone(std::vector<double>& power, double at, double level)
{
  const double* c = spectrum_window::COEFFICIENTS;
  auto sinc = [](double x) {
    return x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
  };
  for (int i = 1; i < (int)power.size(); i++)
  {
    double d = i - at, w = c[0] * sinc(d);
    for (int k = 1; k < 5; k++)
      w += c[k] / 2 * (sinc(d - k) + sinc(d + k));  // the DFT's phases make the signs alike
    power[i] += std::pow(10, level / 10) * (w / c[0]) * (w / c[0]);
  }
}

std::vector<float> decibels(const std::vector<double>& power)
{
  std::vector<float> out(power.size());
  for (size_t i = 0; i < power.size(); i++)
    out[i] = (float)(10 * std::log10(power[i]));
  return out;
}

struct tone
{
  double bin, level;
};

// A band-1 spectrum of 4096 bins of 0.6 MHz in dBFS with noise at -100 dB a bin.
std::vector<float> spectrum(const std::vector<tone>& tones)
{
  std::vector<double> power(POINTS, 1e-10);
  for (const tone& t : tones)
    add_tone(power, t.bin, t.level);
  return decibels(power);
}

class graph_markers_test : public ::testing::Test
{
 protected:
  graph_test_display screen{1920, 1080};
  graph* g = nullptr;
  fake_curve<float>* curve = nullptr;
  marker_place remembered[GRAPH_MAX_MARKERS] = {};
  const double step = 0.6;

  void make(const std::vector<float>& points, int type = 1, double x_step = 0.6, double ymin = -110,
            double ymax = 10)
  {
    auto* d = new graph_data<float>(type, 1, (int)points.size(), 0, x_step, 1);
    curve = new fake_curve<float>(points, nullptr);
    d->curves[0] = curve;
    g = new graph(d, "Band 1", "MHz", "dBFS", 0, (points.size() - 1) * x_step, ymin, ymax);
    g->markers.places = remembered;
    screen.add(g);
    screen.frame();
  }
  void change(const std::vector<float>& points)
  {
    for (size_t i = 0; i < points.size(); i++)
      curve->storage[i] = points[i];
    screen.frame();
  }

  point at(double px, double py)
  {
    point o = g->absolute_origin();
    return {o.x + g->plot_left + (int)std::lround(px), o.y + g->plot_top + (int)std::lround(py)};
  }
  double px_of(double x)
  {
    return (x - g->view_xmin) * g->plot_width() / (g->view_xmax - g->view_xmin);
  }
  double py_of(double y)
  {
    return (g->view_ymax - y) * g->plot_height() / (g->view_ymax - g->view_ymin);
  }

  // A press at plot pixel (px, py) that began `held_us` ago, as a touch or the left button.
  bool press(double px, double py, bool touch, int64_t held_us)
  {
    event e{};
    e.type = EVENT_PRESS;
    e.position[0] = at(px, py);
    e.is_mouse = !touch;
    e.buttons = touch ? 0 : 1;
    e.touch_count = touch ? 1 : 0;
    e.time_us = time_of_day_us() - held_us;
    return screen.handle_event(&e);
  }
  bool send(int type, double px, double py, bool touch, int value = 0)
  {
    event e{};
    e.type = type;
    e.position[0] = at(px, py);
    e.is_mouse = !touch;
    e.buttons = touch ? 0 : 1;
    e.touch_count = touch ? 1 : 0;
    e.value = value;
    return screen.handle_event(&e);
  }
  // Held still long enough at (px, py): the marker is placed, and the release ends it.
  void hold(double px, double py, bool touch)
  {
    int before = g->markers.count();
    EXPECT_TRUE(press(px, py, touch, 0));
    EXPECT_TRUE(send(EVENT_HOLD, px, py, touch, 1));
    EXPECT_EQ(g->markers.count(), before) << "placed before the hold time";
    ASSERT_TRUE(press(px, py, touch, MARKER_HOLD_US + 1000)) << "a new press starts again";
    EXPECT_TRUE(send(EVENT_RELEASE, px, py, touch));
    screen.frame();
  }
  // The status line of marker n as shown.
  std::string status_line(int n)
  {
    std::string wanted = "M" + std::to_string(n) + "  ";
    for (auto& t : screen.texts)
      if (t.text.size() > 1 && t.text.compare(1, wanted.size(), wanted) == 0)
        return t.text.substr(1);
    return "";
  }
};

TEST_F(graph_markers_test, a_held_press_places_a_marker_on_the_tone_by_mouse_and_touch)
{
  make(spectrum({{1000.37, -20}, {2500.8, -35}}));
  for (bool touch : {false, true})
  {
    g->markers.clear();
    // Two pixels beside the tone's column: the marker finds the tone's peak.
    hold(px_of(1000.37 * step) + 2, py_of(-20), touch);
    ASSERT_EQ(g->markers.count(), 1) << touch;
    const marker_reading& r = g->markers.readings[0];
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.x, 1000.37 * step, step / 10) << touch;
    EXPECT_NEAR(r.y, -20, 0.2) << touch;
    EXPECT_TRUE(remembered[0].placed) << "the setup keeps it";
  }
  EXPECT_EQ(screen.rejected_beeps, 0);
}

// A tap restarts the averages (accepted beep) and places nothing.
TEST_F(graph_markers_test, a_tap_is_not_a_hold_and_a_drag_off_the_markers_is_refused)
{
  make(spectrum({{1000.37, -20}}));
  EXPECT_TRUE(press(300, 200, true, 0));
  EXPECT_TRUE(send(EVENT_RELEASE, 300, 200, true));
  EXPECT_EQ(g->markers.count(), 0);
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_EQ(screen.rejected_beeps, 0);
  EXPECT_EQ(screen.capture_list.head, nullptr);

  EXPECT_TRUE(press(300, 200, false, 0));
  EXPECT_TRUE(send(EVENT_DRAG, 330, 200, false));
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(screen.ignore_requests, 1);
  EXPECT_EQ(screen.capture_list.head, nullptr);
  EXPECT_EQ(g->markers.count(), 0);
}

TEST_F(graph_markers_test, a_drag_from_a_marker_moves_it_to_another_tone)
{
  make(spectrum({{1000.37, -20}, {1800.6, -30}}));
  hold(px_of(1000.37 * step), py_of(-20), false);
  ASSERT_EQ(g->markers.count(), 1);
  double mx = px_of(g->markers.readings[0].x), my = py_of(g->markers.readings[0].y);
  // On the symbol above the point.
  EXPECT_TRUE(press(mx, my - 8, true, 0));
  EXPECT_TRUE(send(EVENT_DRAG, px_of(1500 * step), my, true));
  EXPECT_TRUE(send(EVENT_DRAG, px_of(1800.6 * step), my, true));
  EXPECT_TRUE(send(EVENT_RELEASE, px_of(1800.6 * step), my, true));
  screen.frame();
  EXPECT_EQ(g->markers.count(), 1);
  EXPECT_NEAR(g->markers.readings[0].x, 1800.6 * step, step / 10);
  EXPECT_NEAR(g->markers.readings[0].y, -30, 0.2);
  EXPECT_EQ(screen.rejected_beeps, 0);
}

TEST_F(graph_markers_test, a_marker_keeps_its_x_and_follows_its_tone_nearby)
{
  make(spectrum({{1000.37, -20}}));
  hold(px_of(1000.37 * step), py_of(-20), true);
  // The tone moves by a bin and a half and falls by 6 dB.
  change(spectrum({{1001.87, -26}}));
  EXPECT_NEAR(g->markers.readings[0].x, 1001.87 * step, step / 10);
  EXPECT_NEAR(g->markers.readings[0].y, -26, 0.2);
}

TEST_F(graph_markers_test, markers_after_the_first_read_against_it)
{
  make(spectrum({{1000.37, -20}, {1800.6, -30}}));
  hold(px_of(1000.37 * step), py_of(-20), false);
  hold(px_of(1800.6 * step), py_of(-30), true);
  ASSERT_EQ(g->markers.count(), 2);
  std::string first = status_line(1), second = status_line(2);
  EXPECT_NE(first.find(" MHz  -20.0"), std::string::npos) << first;
  EXPECT_EQ(first.find("delta"), std::string::npos) << first;
  double dx = 0, dy = 0;
  size_t at = second.find("delta ");
  ASSERT_NE(at, std::string::npos) << second;
  ASSERT_EQ(sscanf(second.c_str() + at, "delta %lf MHz  %lf dB", &dx, &dy), 2) << second;
  EXPECT_NEAR(dx, 800.23 * step, step / 10);
  EXPECT_NEAR(dy, -10, 0.3);
}

TEST_F(graph_markers_test, four_markers_at_most)
{
  make(spectrum({{500.5, -20}}));
  for (int i = 0; i < 4; i++)
    hold(100 + 150 * i, 300, false);
  EXPECT_EQ(g->markers.count(), 4);
  EXPECT_EQ(screen.rejected_beeps, 0);
  hold(800, 300, false);
  EXPECT_EQ(g->markers.count(), 4);
  EXPECT_EQ(screen.rejected_beeps, 1);
  g->markers.clear();
  EXPECT_EQ(g->markers.count(), 0);
  EXPECT_FALSE(remembered[0].placed);
}

TEST_F(graph_markers_test, peak_then_next_peak_walk_the_tones_by_level)
{
  std::vector<tone> tones = {{700.3, -40}, {1200.7, -10}, {2000.2, -25}, {3100.5, -55}};
  make(spectrum(tones));
  double order[] = {1200.7, 2000.2, 700.3, 3100.5};
  double levels[] = {-10, -25, -40, -55};
  ASSERT_TRUE(g->markers.peak(*g));
  for (int i = 0; i < 4; i++)
  {
    screen.frame();
    EXPECT_NEAR(g->markers.readings[0].x, order[i] * step, step / 10) << i;
    EXPECT_NEAR(g->markers.readings[0].y, levels[i], 0.2) << i;
    if (i < 3)
    {
      ASSERT_TRUE(g->markers.next_peak(*g)) << i;
    }
  }
  EXPECT_EQ(g->markers.count(), 1);
}

// A time graph of a sine with a period of 40 samples: two markers a period apart read 1/delta
// as the sine's frequency.
TEST_F(graph_markers_test, on_a_time_graph_one_over_delta_is_the_frequency)
{
  adc_rate_mhz = 4000;
  std::vector<float> sine(2048);
  for (int i = 0; i < 2048; i++)
    sine[i] = (float)(1000 * std::sin(2 * M_PI * i / 40.0));
  // Microseconds: a sample is 1 / 4000 µs.
  make(sine, 3, 1.0 / 4000, -1500, 1500);
  g->data->type = 0;
  g->set_x_range(true, 0, 120.0 / 4000);
  screen.frame();
  g->markers.places[0] = marker_place{true, 0, 10, 0};
  g->markers.places[1] = marker_place{true, 0, 50, 0};
  screen.frame();  // the status strip grows for the lines
  screen.frame();
  EXPECT_NEAR(g->markers.readings[0].y, 1000, 1);
  EXPECT_NEAR(g->markers.readings[1].y, 1000, 1);
  std::string second = status_line(2);
  double f = 0;
  size_t at = second.find("1/delta ");
  ASSERT_NE(at, std::string::npos) << second;
  ASSERT_EQ(sscanf(second.c_str() + at, "1/delta %lf MHz", &f), 1) << second;
  EXPECT_NEAR(f, 100, 1);
}

// Held beside a tone but in the noise (no peak there stands out of it), a marker stays where it
// was put however the noise moves, frame after frame, and reads the curve as drawn at its x: the
// top of the drawn column, within a decibel. A tone within its reach it does take.
TEST_F(graph_markers_test, in_the_noise_a_marker_stays_put_and_reads_the_drawn_curve)
{
  uint32_t seed = 12345;
  auto noise = [&](std::vector<tone> tones) {
    std::vector<double> power(POINTS);
    for (double& p : power)
    {
      seed = seed * 1664525u + 1013904223u;
      double u = ((seed >> 8) + 0.5) / 16777216.0;
      p = -std::log(u) * 1e-10;  // a bin's power without averaging
    }
    for (const tone& t : tones)
      add_tone(power, t.bin, t.level);
    return decibels(power);
  };
  make(noise({{2200.3, -20}}));
  // 40 bins beside the tone, farther than a hand's reach at this zoom.
  const double x = 2160 * step;
  hold(px_of(x), py_of(-100), false);
  ASSERT_EQ(g->markers.count(), 1);
  const double placed = g->markers.readings[0].x;
  double column = 0;
  for (int frame = 0; frame < 600; frame++)
  {
    screen.curves.clear();
    change(noise({{2200.3, -20}}));
    const marker_reading& r = g->markers.readings[0];
    ASSERT_TRUE(r.valid) << frame;
    ASSERT_EQ(screen.curves.size(), 1u);
    const auto& drawn = screen.curves[0];
    column = drawn.x_step;
    ASSERT_LE(std::fabs(r.x - placed), column) << frame;
    int n = (int)std::lround((r.x - drawn.x_start) / drawn.x_step);
    ASSERT_GE(n, 0);
    ASSERT_LT(2 * n + 1, (int)drawn.pairs.size());
    ASSERT_NEAR(r.y, drawn.pairs[2 * n + 1], 1.0) << frame << " at " << r.x;
  }
  EXPECT_GT(column, step);  // columns gather points here
  EXPECT_NEAR(placed, x, column);

  // Held on the tone's side, it stands on the tone.
  g->markers.clear();
  hold(px_of(2200.3 * step) + 3, py_of(-20), false);
  ASSERT_EQ(g->markers.count(), 1);
  change(noise({{2200.3, -20}}));
  EXPECT_NEAR(g->markers.readings[0].x, 2200.3 * step, step / 10);
  EXPECT_NEAR(g->markers.readings[0].y, -20, 0.2);
}

// A marker anywhere a setup file may put it (x up to 1e300 either way) reads nothing and moves
// nothing out of bounds, on a spectrum and on a time graph; "Next Peak" from there finds one.
TEST_F(graph_markers_test, a_marker_far_outside_the_curve_reads_nothing)
{
  for (int type : {1, 0})
  {
    SCOPED_TRACE(type);
    screen.remove_all();
    make(spectrum({{1200.7, -10}}));
    g->data->type = type;
    for (double x : {1e300, -1e300, 1e18, -1e18, 1e6, (double)NAN, (double)INFINITY})
    {
      SCOPED_TRACE(x);
      g->markers.places[0] = marker_place{true, 0, x, 2};
      screen.frame();
      EXPECT_FALSE(g->markers.readings[0].valid);
      g->markers.places[0].x_steps = x;
      g->markers.next_peak(*g);
    }
  }
}

}  // namespace
