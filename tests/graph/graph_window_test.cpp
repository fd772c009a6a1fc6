// The graph window: the rules for new visible ranges, the choice of tick
// labels, the layout for its size and what its repaint draws.

#include "graph/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/fft_engine.h"
#include "data/graph_types.h"
#include "graph/graph_data.h"
#include "tests/graph/fake_curve.h"
#include "tests/graph/graph_test_display.h"

namespace {

// A graph over `points` points from `start` in steps of `step`, with no curves:
// the range rules only read the data's extent.
graph* bare_graph(int points, double start, double step, double ymin, double ymax)
{
  auto* d = new graph_data<float>(1, 0, points, start, step, 1);
  return new graph(d, "Title", "MHz", "dBFS", start, start + (points - 1) * step, ymin, ymax);
}

struct range_request
{
  double a, b;
  bool force;
  bool accepted;
  double lo, hi;  // the view afterwards
};

class x_range : public ::testing::TestWithParam<range_request>
{};

// 1001 points, x 0 … 1000: the view starts there.
TEST_P(x_range, request_is_taken_corrected_or_refused)
{
  const range_request& r = GetParam();
  graph* g = bare_graph(1001, 0, 1, -100, -20);
  double stored_min = -1, stored_max = -1;
  g->xmin_store = &stored_min;
  g->xmax_store = &stored_max;
  EXPECT_EQ(g->set_x_range(r.force, r.a, r.b), r.accepted);
  EXPECT_NEAR(g->view_xmin, r.lo, 1e-9);
  EXPECT_NEAR(g->view_xmax, r.hi, 1e-9);
  bool changed = r.accepted || r.force;
  EXPECT_EQ(stored_min, changed ? g->view_xmin : -1);
  EXPECT_EQ(stored_max, changed ? g->view_xmax : -1);
  delete g;
}

INSTANTIATE_TEST_SUITE_P(
    graph, x_range,
    ::testing::Values(range_request{100, 200, false, true, 100, 200},
                      // ends round to a thousandth of the span's decade
                      range_request{100.123, 200.456, false, true, 100, 200},
                      // narrower than 20 points: refused, or widened about its centre
                      range_request{100, 110, false, false, 0, 1000},
                      range_request{100, 110, true, false, 95, 115},
                      range_request{0, 0, true, false, -10, 10},
                      // reversed ends
                      range_request{200, 100, false, false, 0, 1000},
                      range_request{200, 100, true, false, 100, 200},
                      // wider than the data and a twentieth either side: that, no more
                      range_request{-2000, 3000, false, false, 0, 1000},
                      range_request{-2000, 3000, true, false, -50, 1050},
                      // past the margin at either end: moved back to it
                      range_request{950, 1500, false, false, 0, 1000},
                      range_request{950, 1500, true, false, 501, 1051},
                      range_request{-500, 50, true, false, -50, 500},
                      range_request{-60, 400, false, false, 0, 1000},
                      range_request{-40, 400, false, true, -40, 400}));

// A time graph is made before its first capture has placed the trigger (its data still starts
// at 0): the whole capture about the trigger, its range at opening, stays within reach.
TEST(graph, a_time_graph_keeps_its_opening_range_before_the_trigger_moves_its_data)
{
  auto* d = new graph_data<float>(0, 0, 8192, 0, 1, 1);
  graph g(d, "Time", "Samples", "Raw Value", -2048, 6143, -32768, 32767);
  EXPECT_NEAR(g.view_xmin, -2048, 5);  // ends rounded to tens at this span
  EXPECT_NEAR(g.view_xmax, 6143, 5);
  EXPECT_TRUE(g.set_x_range(false, -2000, 1000));
}

TEST(graph, narrowest_x_view_of_a_spectrum_in_megahertz_is_twenty_bins)
{
  graph* g = bare_graph(4096, 0, 0.6, -110, -10);
  EXPECT_FALSE(g->set_x_range(true, 100, 105));
  EXPECT_NEAR(g->view_xmin, 96.5, 1e-9);
  EXPECT_NEAR(g->view_xmax, 108.5, 1e-9);
  EXPECT_TRUE(g->set_x_range(false, 100, 112));
  EXPECT_FALSE(g->set_x_range(false, 100, 111.9));
  EXPECT_NEAR(g->view_xmax - g->view_xmin, 12, 1e-9);
  delete g;
}

class y_range : public ::testing::TestWithParam<range_request>
{};

// Data from -100 to -20; the view starts there.
TEST_P(y_range, request_is_taken_corrected_or_refused)
{
  const range_request& r = GetParam();
  graph* g = bare_graph(1001, 0, 1, -100, -20);
  ASSERT_EQ(g->data_ymin, -100);
  ASSERT_EQ(g->data_ymax, -20);
  EXPECT_EQ(g->set_y_range(r.force, r.a, r.b), r.accepted);
  EXPECT_NEAR(g->view_ymin, r.lo, 1e-9);
  EXPECT_NEAR(g->view_ymax, r.hi, 1e-9);
  delete g;
}

INSTANTIATE_TEST_SUITE_P(graph, y_range,
                         ::testing::Values(range_request{-90, -30, false, true, -90, -30},
                                           // automatic: the data and a tenth more each way
                                           range_request{0, 0, false, true, -108, -12},
                                           // more than the data and its span again either side, or
                                           // less than a twentieth of its span
                                           range_request{-200, 700, false, false, -100, -20},
                                           range_request{-200, 700, true, false, -180, 60},
                                           range_request{-170, 50, false, true, -170, 50},
                                           range_request{-61, -60, true, false, -62.5, -58.5},
                                           range_request{-20, -100, true, false, -100, -20},
                                           // a tenth of the view stays on the data
                                           range_request{10, 50, true, false, -24, 16},
                                           range_request{-300, -250, true, false, -145, -95},
                                           range_request{-300, -250, false, false, -100, -20}));

TEST(graph, y_span_never_goes_below_a_hundred_thousandth_of_its_centre)
{
  graph* g = bare_graph(1001, 0, 1, 1e6, 1e6 + 1);
  EXPECT_FALSE(g->set_y_range(true, 1e6, 1e6 + 1));
  EXPECT_NEAR(g->view_ymin, 1e6 - 4.5, 1e-6);
  EXPECT_NEAR(g->view_ymax, 1e6 + 5.5, 1e-6);
  delete g;
}

// A capture of nothing but zeros gives data without any span; the view still needs one.
TEST(graph, flat_data_at_zero_still_gets_a_view_with_a_span)
{
  graph* g = bare_graph(1001, 0, 1, -100, -20);
  g->data_ymin = g->data_ymax = 0;
  g->set_y_range(true, 0, 0);
  EXPECT_NEAR(g->view_ymin, -0.5, 1e-12);
  EXPECT_NEAR(g->view_ymax, 0.5, 1e-12);
  delete g;
}

std::vector<std::string> texts_of(const graph_ticks& t, bool only_shown)
{
  std::vector<std::string> out;
  for (int i = 0; i < t.count; i++)
    if (t.shown[i] || !only_shown)
      out.push_back(t.text[i]);
  return out;
}

// A band-1 spectrum of 4096 bins at 4915.2 MS/s, in megahertz, on a full screen.
struct spectrum_on_screen
{
  graph_test_display screen{1920, 1080};
  graph* g = bare_graph(4096, 0, 0.6, -110, -10);
  spectrum_on_screen()
  {
    screen.add(g);
    screen.frame();
  }
};

TEST(graph, x_ticks_of_the_first_nyquist_zone_in_megahertz)
{
  spectrum_on_screen s;
  graph* g = s.g;
  g->view_xmin = 0;
  g->view_xmax = 2457.6;
  g->choose_x_ticks();
  EXPECT_EQ(texts_of(g->x_ticks, false),
            (std::vector<std::string>{"0", "200", "400", "600", "800", "1000", "1200", "1400",
                                      "1600", "1800", "2000", "2200", "2400", "2457.6"}));
  // 57.6 from the end is closer than 0.69 of a step: that label is hidden.
  EXPECT_FALSE(g->x_ticks.shown[12]);
  EXPECT_TRUE(g->x_ticks.shown[1]);
  EXPECT_DOUBLE_EQ(g->x_ticks.minor_step, 100);
  EXPECT_DOUBLE_EQ(g->x_ticks.first_minor, 100);
}

// Narrower graphs take longer steps until the labels fit in 3/4 of the width.
TEST(graph, x_ticks_take_longer_steps_on_narrow_graphs)
{
  spectrum_on_screen s;
  graph* g = s.g;
  g->view_xmin = 0;
  g->view_xmax = 2457.6;
  int last_count = 100;
  for (int w : {1900, 900, 500, 250, 120})
  {
    g->set_geometry(0, 0, w, 400);
    g->choose_x_ticks();
    int count = g->x_ticks.count;
    EXPECT_LE(count, last_count) << w;
    if (count > 2)
    {
      EXPECT_LE(g->x_ticks.widest * count, 3 * w / 4) << w;
    }
    last_count = count;
  }
  EXPECT_LT(last_count, 14);
}

TEST(graph, y_ticks_of_a_spectrum_in_dbfs)
{
  spectrum_on_screen s;
  graph* g = s.g;
  g->view_ymin = -110;
  g->view_ymax = -10;
  g->choose_y_ticks();
  EXPECT_EQ(texts_of(g->y_ticks, true),
            (std::vector<std::string>{"-110", "-100", "-90", "-80", "-70", "-60", "-50", "-40",
                                      "-30", "-20", "-10"}));
  EXPECT_DOUBLE_EQ(g->y_ticks.minor_step, 5);
  // Fewer rows fit on a low graph.
  g->set_geometry(0, 0, 800, 200);
  g->choose_y_ticks();
  EXPECT_LT(g->y_ticks.count * g->tick_font, 100);
  EXPECT_GE(g->y_ticks.count, 2);
}

TEST(graph, a_view_below_one_unit_gets_ticks_in_thousandths)
{
  spectrum_on_screen s;
  graph* g = s.g;
  g->view_ymin = 0.5;
  g->view_ymax = 0.51;
  g->choose_y_ticks();
  EXPECT_EQ(texts_of(g->y_ticks, true),
            (std::vector<std::string>{"0.5", "0.502", "0.504", "0.506", "0.508", "0.51"}));
}

struct layout_case
{
  int w, h;
  bool title, x_label, x_ticks, y_label, y_ticks;
};

class graph_layout : public ::testing::TestWithParam<layout_case>
{};

// Parts are dropped, title first on the vertical and the y label first on the
// horizontal, until the plot is at least 50 pixels each way.
TEST_P(graph_layout, parts_shown_for_the_size)
{
  const layout_case& c = GetParam();
  graph_test_display screen(1920, 1080);
  graph* g = bare_graph(4096, 0, 0.6, -110, -10);
  screen.add(g);
  screen.frame();
  g->set_geometry(0, 0, c.w, c.h);
  g->draw();
  EXPECT_EQ(g->title_shown, c.title);
  EXPECT_EQ(g->x_label_shown, c.x_label);
  EXPECT_EQ(g->x_ticks_shown, c.x_ticks);
  EXPECT_EQ(g->y_label_shown, c.y_label);
  EXPECT_EQ(g->y_ticks_shown, c.y_ticks);
  if (c.title && c.y_ticks)
  {
    EXPECT_GT(g->plot_width(), 49);
    EXPECT_GT(g->plot_height(), 49);
  }
  // The hotspots cover the plot, the strip below it and the strip left of it.
  auto rect = [](window* w) {
    return std::vector<int>{w->x_offset, w->y_offset, w->width, w->height};
  };
  EXPECT_EQ(rect(g->plot_hotspot),
            (std::vector<int>{g->plot_left, g->plot_top, g->plot_width(), g->plot_height()}));
  EXPECT_EQ(rect(g->x_axis_hotspot), (std::vector<int>{g->plot_left, g->plot_bottom,
                                                       g->plot_width(), c.h - g->plot_bottom}));
  EXPECT_EQ(rect(g->y_axis_hotspot),
            (std::vector<int>{0, g->plot_top, g->plot_left, g->plot_height()}));
}

INSTANTIATE_TEST_SUITE_P(graph, graph_layout,
                         ::testing::Values(layout_case{1900, 1060, true, true, true, true, true},
                                           layout_case{400, 240, true, true, true, true, true},
                                           layout_case{200, 120, false, false, true, true, true},
                                           layout_case{60, 60, false, false, false, false, false}));

TEST(graph, fonts_and_margins_of_a_full_screen_graph)
{
  graph_test_display screen(1920, 1080);
  graph* g = bare_graph(4096, 0, 0.6, -110, -10);
  screen.add(g);
  screen.frame();
  g->set_geometry(0, 0, 1900, 1060);
  g->draw();
  EXPECT_EQ(g->title_font, 44);
  EXPECT_EQ(g->label_font, 30);
  EXPECT_EQ(g->tick_font, 22);
  EXPECT_EQ(g->plot_top, 20 + 44 + 20);
  EXPECT_EQ(g->plot_bottom, 1060 - 20 - 30 - 20 - 22 - 20);
  EXPECT_EQ(g->plot_right, 1900 - 10 - g->x_ticks.widest / 2);
  EXPECT_EQ(g->plot_left, 10 + 30 + 10 + g->y_ticks.widest + 10);
  // A title too wide for 3/4 of the graph gets a smaller font.
  snprintf(g->title, sizeof g->title, "%s", std::string(200, 'W').substr(0, 99).c_str());
  g->draw();
  EXPECT_LT(g->title_font, 44);
  screen.set_font_size(g->title_font);
  EXPECT_LT(screen.text_width(g->title), 3 * 1900 / 4);
}

TEST(graph, repaint_draws_title_labels_and_the_ticks_that_are_not_hidden)
{
  spectrum_on_screen s;
  graph* g = s.g;
  snprintf(g->title, sizeof g->title,
           " \x0a"
           "ADC A  \x17"
           "Band 1");
  g->view_xmin = 0;
  g->view_xmax = 2457.6;
  g->view_ymin = -110;
  g->view_ymax = -10;
  g->request_redraw();
  s.screen.forget();
  s.screen.frame();
  const auto* title = s.screen.find(g->title);
  ASSERT_NE(title, nullptr);
  point o = g->absolute_origin();
  EXPECT_EQ(title->x, o.x + g->width / 2);
  EXPECT_EQ(title->font_size, g->title_font);
  EXPECT_EQ(g->colors[13], 0xFFFF);
  for (const char* t : {"0", "200", "2200", "2457.6", "-110", "-50", "-10"})
  {
    const auto* tick = s.screen.find(t);
    ASSERT_NE(tick, nullptr) << t;
    EXPECT_EQ(tick->c, 0xC638) << t;
    EXPECT_EQ(tick->font_size, g->tick_font) << t;
  }
  EXPECT_EQ(s.screen.find("2400"), nullptr);
  const auto* first = s.screen.find("0");
  EXPECT_EQ(first->x, o.x + g->plot_left);
  const auto* last = s.screen.find("2457.6");
  EXPECT_EQ(last->x, o.x + g->plot_left + g->plot_width() - 1);
  const auto* y_label = s.screen.find("dBFS");
  ASSERT_NE(y_label, nullptr);
  EXPECT_EQ(y_label->flags, DRAW_TEXT_X_CENTER | DRAW_TEXT_ROTATE_90_LEFT);
}

// Curves first, then the status lines a curve posts, right-aligned in rows of a strip of their
// own above the plot, drawn again every frame.
TEST(graph, curve_pass_draws_the_status_texts_every_frame)
{
  graph_test_display screen(1920, 1080);
  auto* d = new graph_data<float>(4, 1, 100, 0, 1, 1);
  d->curves[0] = new fake_curve<float>(std::vector<float>(100, 3), nullptr);
  graph* g = new graph(d, "Delay", "MHz", "Nanoseconds", 0, 99, -1, 1);
  screen.add(g);
  const int empty_top = g->plot_top;
  const char* status[] = {"Average delay 48.000ns", "second", nullptr};
  g->status_texts[0] = status[0];
  g->status_texts[1] = status[1];
  screen.frame();  // the strip makes room
  for (int frame = 0; frame < 2; frame++)
  {
    screen.forget();
    screen.frame();
    EXPECT_EQ(screen.curves.size(), 1u);
    const auto* a = screen.find(status[0]);
    const auto* b = screen.find(status[1]);
    ASSERT_TRUE(a && b);
    point o = g->absolute_origin();
    int f = g->tick_font;
    EXPECT_EQ(b->x, o.x + g->plot_right);
    EXPECT_EQ(a->x, b->x - screen.text_width(status[0]) - 2 * f);  // columns read left to right
    EXPECT_EQ(b->y, a->y);
    EXPECT_LE(a->y + f / 2, o.y + g->plot_top);
    EXPECT_GT(a->y - f / 2, o.y + g->title_bottom);
    EXPECT_EQ(a->flags, DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_CENTER);
  }
  EXPECT_EQ(g->status_rows, 1);
  EXPECT_GT(g->plot_top, empty_top);
}

// While the FFT engine completes nothing, the graphs of spectra say so first among their status
// lines, and say nothing once it completes again; a time graph does not stand on the engine.
TEST(graph, graphs_on_a_stalled_engine_say_their_data_are_stale)
{
  graph_test_display screen(1920, 1080);
  auto make = [&](int32_t type) {
    auto* d = new graph_data<float>(type, 1, 100, 0, 1, 1);
    d->curves[0] = new fake_curve<float>(std::vector<float>(100, 3), nullptr);
    graph* g = new graph(d, "Graph", "MHz", "dBFS", 0, 99, -1, 1);
    screen.add(g);
    return g;
  };
  graph* spectrum = make(GRAPH_BAND1);
  make(GRAPH_TIME);
  const char* status[] = {"Peak 1200 MHz", nullptr};
  spectrum->status_texts[0] = status[0];
  auto stale_line = [&]() -> const graph_test_display::text_call* {
    const graph_test_display::text_call* found = nullptr;
    int n = 0;
    for (const auto& t : screen.texts)
      if (t.text.find("Data stale") != std::string::npos)
      {
        found = &t;
        n++;
      }
    EXPECT_LE(n, 1);
    return found;
  };
  fft_engine_stalled = true;
  screen.frame();  // the strip makes room
  screen.forget();
  screen.frame();
  const auto* stale = stale_line();
  ASSERT_NE(stale, nullptr);
  const auto* peak = screen.find(status[0]);
  ASSERT_NE(peak, nullptr);
  EXPECT_TRUE(stale->y < peak->y || (stale->y == peak->y && stale->x < peak->x));  // read first
  EXPECT_LE(peak->y, spectrum->absolute_origin().y + spectrum->plot_top);
  fft_engine_stalled = false;
  screen.forget();
  screen.frame();
  EXPECT_EQ(stale_line(), nullptr);
  EXPECT_NE(screen.find(status[0]), nullptr);
}

// Status and marker lines never cover a curve: a curve along the plot's top row is drawn in full
// under them however many lines there are, and a strip no longer needed goes after a while.
TEST(graph, status_lines_leave_a_curve_at_the_top_of_the_plot_whole)
{
  graph_test_display screen(1280, 720);
  auto* d = new graph_data<float>(1, 1, 100, 0, 1, 1);
  auto* curve = new fake_curve<float>(std::vector<float>(100, 0), nullptr);
  d->curves[0] = curve;
  graph* g = new graph(d, "Band 1", "MHz", "dBFS", 0, 99, -100, 0);
  screen.add(g);
  std::vector<std::string> texts;
  for (int i = 0; i < 12; i++)
    texts.push_back("ADC " + std::to_string(i) + "  1200.000 MHz  -10.00 dBFS  SNR 60.0 dB");
  for (int i = 0; i < 12; i++)
    g->status_texts[i] = texts[i].c_str();
  g->markers.places[0] = marker_place{true, 0, 50, 0};
  screen.frame();
  screen.frame();
  ASSERT_EQ(g->markers.line_count, 1);
  std::fill(curve->storage.begin(), curve->storage.end(), (float)g->y_at(0.5));
  screen.frame();
  point o = g->absolute_origin();
  int on_top = 0;
  for (int x = o.x + g->plot_left + 1; x < o.x + g->plot_right - 1; x++)
    on_top += screen.pixel(x, o.y + g->plot_top) == g->colors[0] ||
              screen.pixel(x, o.y + g->plot_top + 1) == g->colors[0];
  // Every column but the marker's symbol.
  EXPECT_GE(on_top, g->plot_width() - 2 - 2 * g->tick_font);
  int f = g->tick_font;
  for (const auto& t : texts)
  {
    const auto* shown = screen.find(t.c_str());
    ASSERT_NE(shown, nullptr) << t;
    EXPECT_LE(shown->y + f / 2, o.y + g->plot_top) << t;
    EXPECT_GE(shown->x - screen.text_width(t.c_str()), o.x + g->plot_left) << t;
  }
  EXPECT_GE(g->status_rows, 4);
  EXPECT_LE(g->status_rows, 7);

  for (int i = 0; i < 12; i++)
    g->status_texts[i] = nullptr;
  g->markers.clear();
  for (int frame = 0; frame <= GRAPH_STATUS_SHRINK_FRAMES; frame++)
    screen.frame();
  EXPECT_EQ(g->status_rows, 0);
}

// In a small graph many status lines take at most a third of it: the plot keeps the rest.
TEST(graph, a_small_graph_keeps_its_plot_under_many_status_lines)
{
  graph_test_display screen(320, 240);
  auto* d = new graph_data<float>(1, 1, 100, 0, 1, 1);
  d->curves[0] = new fake_curve<float>(std::vector<float>(100, -50), nullptr);
  graph* g = new graph(d, "Band 1", "MHz", "dBFS", 0, 99, -100, 0);
  screen.add(g);
  std::vector<std::string> texts(12, "ADC A  1200.000 MHz  -10.00 dBFS");
  for (int i = 0; i < 12; i++)
    g->status_texts[i] = texts[i].c_str();
  screen.frame();
  screen.frame();
  EXPECT_GT(g->status_rows, g->status_rows_laid);
  EXPECT_LE(g->plot_top - g->status_strip_top, g->height / 3);
  EXPECT_GT(g->plot_height(), 49);
}

// A graph whose source is in the wrong zone shows the warning and none of the figures its
// curves or markers would give.
TEST(graph, a_zone_warning_blanks_the_status_lines_and_markers)
{
  graph_test_display screen(1920, 1080);
  auto* d = new graph_data<float>(5, 1, 100, 0, 1, 1);
  d->curves[0] = new fake_curve<float>(std::vector<float>(100, -10), nullptr);
  graph* g = new graph(d, "Band 2", "MHz", "dBFS", 0, 99, -100, 0);
  screen.add(g);
  g->markers.places[0] = marker_place{true, 0, 50, 0};
  g->status_texts[0] = "Peak 3715.200 MHz  -10.00 dBFS";
  snprintf(g->warning_text, sizeof g->warning_text, "%s",
           " ADC C Nyquist Zone 1 doesn't match graph Nyquist Zone 2 \"Band 2\"");
  screen.frame();
  screen.frame();
  EXPECT_EQ(g->status_texts[0], nullptr);
  EXPECT_EQ(g->markers.line_count, 0);
  EXPECT_EQ(screen.find("Peak 3715.200 MHz  -10.00 dBFS"), nullptr);
  EXPECT_TRUE(screen.curves.empty());
}

}  // namespace
