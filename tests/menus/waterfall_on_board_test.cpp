// A waterfall of ADC A against the simulated bench, with the looped-back generator set by its own
// menu: what the held rows show of a sweep and of a tone that goes.

#include <chrono>
#include <cmath>

#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "graph/create_graph.h"
#include "graph/graph.h"
#include "graph/waterfall_data.h"
#include "menus/menu_dac_control.h"
#include "tests/data/fabric_fixture.h"
#include "tests/graph/graph_test_display.h"
#include "util/time_of_day.h"

namespace {

// Columns below this are the DC bin's skirt, never the generator.
constexpr double LOWEST_MHZ = 50;

class waterfall_on_board : public fabric_board
{
 protected:
  widget_test_display menu_screen{1920, 1080};
  graph_test_display screen{800, 600};
  menu_dac_control* m = nullptr;
  graph_config cfg;
  graph* g = nullptr;
  waterfall_data* w = nullptr;

  void SetUp() override
  {
    fabric_board::SetUp();
    load("--noise all:-150");
    testing::internal::CaptureStdout();
    rfdc_driver_init();
    m = new menu_dac_control(&dac_inventory[source_dac_entry(8)], 0);
    testing::internal::GetCapturedStdout();
    m->in_layout = false;
    menu_screen.add(m, true);

    cfg = make_graph_config(GRAPH_BAND1_WATERFALL);
    for (int i = 0; i < num_hardware_data_sources; i++)
      if (hardware_data_sources[i].type == GRAPH_BAND1_WATERFALL &&
          hardware_data_sources[i].source_number == 0 && cfg.num_hw_sources == 0)
        cfg.source_list_number[cfg.num_hw_sources++] = i;
    g = create_graph(cfg);
    w = dynamic_cast<waterfall_data*>(g->data);
    ASSERT_NE(w, nullptr);
    screen.add(g);
    screen.frame();
    ASSERT_GT(w->width, 0);
  }

  void choose(multiselect* list, int item, bool on = true)
  {
    testing::internal::CaptureStdout();
    if (on)
      list->select_item(item);
    else
      list->deselect_item(item);
    testing::internal::GetCapturedStdout();
  }

  // Main-loop passes for that long: the graph's tick, the update step, now and then a frame.
  void run_for(double seconds)
  {
    const int64_t end = time_of_day_us() + (int64_t)(seconds * 1e6);
    for (int pass = 0; time_of_day_us() < end; pass++)
    {
      g->tick();
      const bool idle = results_consumed;
      data_update_step();
      if (idle && !results_consumed)
        wait_for_engine();
      if (pass % 50 == 0)
      {
        screen.forget();
        g->data->draw(*g);
      }
    }
  }

  // The held rows, oldest first: time in seconds and the x of the strongest column.
  struct row_peak
  {
    double t, x, db;
  };
  std::vector<row_peak> peaks() const
  {
    std::vector<row_peak> out;
    for (int age = w->rows_held - 1; age >= 0; age--)
    {
      const int32_t r = w->ring_row(age);
      const float* v = w->values.data() + (int64_t)r * w->width;
      int best = -1;
      for (int j = 0; j < w->width; j++)
        if (w->x_starts[r] + j * w->x_steps[r] >= LOWEST_MHZ && std::isfinite(v[j]) &&
            (best < 0 || v[j] > v[best]))
          best = j;
      if (best >= 0)
        out.push_back({w->times[r] / 1e6, w->x_starts[r] + best * w->x_steps[r], v[best]});
    }
    return out;
  }
};

}  // namespace

// The sweep draws a slanted line: over the rows, its frequency against the rows' times rises at
// the ramp rate the menu shows.
TEST_F(waterfall_on_board, a_sweep_is_a_line_sloped_at_the_ramp_rate)
{
  choose(m->waveform_list, 0);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(m->ramp_rate_box->set_from_text("50", 3));  // MHz/s
  testing::internal::GetCapturedStdout();
  choose(m->frequency_mode_list, 1);
  run_for(0.3);
  const double from = time_of_day_us() / 1e6;
  run_for(3);
  std::vector<row_peak> rows;
  for (const row_peak& p : peaks())
    if (p.t > from && p.db > -40)
      rows.push_back(p);
  ASSERT_GE(rows.size(), 20u);
  // Least-squares slope of x over t.
  double st = 0, sx = 0, stt = 0, stx = 0;
  for (const row_peak& p : rows)
  {
    const double t = p.t - from;
    st += t;
    sx += p.x;
    stt += t * t;
    stx += t * p.x;
  }
  const double n = (double)rows.size();
  const double slope = (n * stx - st * sx) / (n * stt - st * st);
  EXPECT_NEAR(slope, m->ramp_rate, 0.05 * m->ramp_rate) << rows.size() << " rows";
  EXPECT_GT(rows.back().x - rows.front().x, 100);
}

// A tone that goes ends in the first row made after it went: every row before holds it, no row
// after, and the boundary lies at the time it went (within a row and the engine's run).
TEST_F(waterfall_on_board, a_tone_switched_off_leaves_a_row_boundary_when_it_went)
{
  choose(m->waveform_list, 0);
  run_for(1);
  const double off = time_of_day_us() / 1e6;
  choose(m->waveform_list, 0, false);
  run_for(1);
  std::vector<row_peak> rows = peaks();
  ASSERT_GE(rows.size(), 10u);
  auto has_tone = [](const row_peak& p) {
    return p.db > -40 && std::fabs(p.x - 1000) < 5;
  };
  size_t boundary = 0;
  while (boundary < rows.size() && has_tone(rows[boundary]))
    boundary++;
  ASSERT_GT(boundary, 3u) << "the tone shows before it went";
  ASSERT_LT(boundary, rows.size() - 3) << "and not after";
  for (size_t i = boundary; i < rows.size(); i++)
    EXPECT_FALSE(has_tone(rows[i])) << "row " << i << " at " << rows[i].t - off << " s";
  EXPECT_LE(rows[boundary - 1].t, off + 0.2);
  EXPECT_GE(rows[boundary].t, off);
  EXPECT_LE(rows[boundary].t, off + 0.3);
}
