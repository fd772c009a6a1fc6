// Markers on a waterfall: its picture has no curve to stand on, so a hold, Peak and Next Peak are
// refused with the rejected beep and markers its setup still holds are dropped, while a tap
// still restarts the spectrum under it.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/app_state.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "data/graph_types.h"
#include "graph/graph.h"
#include "graph/graph_markers.h"
#include "graph/waterfall_data.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"
#include "tests/graph/graph_test_display.h"
#include "util/time_of_day.h"

namespace {

constexpr int32_t F = 4096;
constexpr int32_t TONE_BIN = 1000;

class waterfall_markers : public data_board
{
 protected:
  graph_test_display screen{1920, 1080};
  fake_fft_engine* engine = nullptr;
  waterfall_data* w = nullptr;
  graph* g = nullptr;
  marker_place remembered[GRAPH_MAX_MARKERS] = {};

  void SetUp() override
  {
    data_board::SetUp();
    engine = new fake_fft_engine(F);
    graphs_running = true;
    spectral_gain_db = 0;
    auto* spectrum = new freq2_data<float>(F, 0, 0, GRAPH_BAND1, 1.0);
    w = new waterfall_data(spectrum, GRAPH_BAND1_WATERFALL, 0, 0.6, 1.0);
    g = new graph(w, "Band 1 Waterfall", "MHz", "dBFS", 0, 2457, -160, 0);
    w->owner = g;
    g->markers.places = remembered;
    screen.add(g);
    screen.frame();
    run();
  }
  void TearDown() override
  {
    delete engine;
    data_board::TearDown();
  }

  // One engine run on ADC A with a tone, and a frame that shows its row.
  void run()
  {
    for (int32_t b = 0; b < F; b++)
      engine->set(0, b, b == TONE_BIN ? 1 << 24 : 1000, 0);
    selected_first = 0;
    selected_second = 1;
    fft_runs_started++;  // what the scheduler counts when it starts the engine
    w->acquire();
    screen.frame();
  }

  // A left-button press on the tone's column, begun `held_us` ago, then its release.
  void click(int64_t held_us)
  {
    point o = g->absolute_origin();
    event e{};
    e.type = EVENT_PRESS;
    e.position[0] = {o.x + g->plot_left + (int)(g->plot_width() * TONE_BIN * 0.6 / 2457),
                     o.y + g->plot_top + 5};
    e.is_mouse = true;
    e.buttons = 1;
    e.time_us = time_of_day_us() - held_us;
    ASSERT_TRUE(screen.handle_event(&e));
    e.type = EVENT_RELEASE;
    e.time_us = 0;
    ASSERT_TRUE(screen.handle_event(&e));
    screen.frame();
  }
};

TEST_F(waterfall_markers, holds_and_peaks_are_refused_and_kept_markers_dropped)
{
  ASSERT_GT(w->rows_held, 0);
  click(MARKER_HOLD_US + 1000);
  EXPECT_EQ(g->markers.count(), 0);
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(screen.accepted_beeps, 0);
  EXPECT_FALSE(g->markers.peak(*g));
  EXPECT_FALSE(g->markers.next_peak(*g));
  EXPECT_EQ(g->markers.count(), 0);

  // A setup made for a spectrum and turned into a waterfall still holds its markers.
  remembered[0] = marker_place{true, 0, TONE_BIN, 5};
  run();
  EXPECT_EQ(g->markers.count(), 0);
  EXPECT_EQ(g->markers.line_count, 0);

  // A quick click is still the tap that restarts the spectrum.
  click(0);
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_EQ(screen.rejected_beeps, 1);
}

}  // namespace
