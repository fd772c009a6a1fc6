// A tap in a spectrum graph's plot restarts its curves: what an infinite peak hold kept of a tone
// that has gone lets go, and the spectrum shows what is there now.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/app_config.h"
#include "core/app_state.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"
#include "tests/graph/graph_test_display.h"

namespace {

constexpr int32_t F = 4096;
constexpr int32_t TONE_BIN = 1000;
constexpr int32_t INFINITE_PEAK_HOLD = 7;

class peak_hold_graph : public data_board
{
 protected:
  graph_test_display screen{1920, 1080};
  fake_fft_engine* engine = nullptr;
  freq2_data<float>* curve = nullptr;
  graph* g = nullptr;

  void SetUp() override
  {
    data_board::SetUp();
    engine = new fake_fft_engine(F);
    graphs_running = true;
    spectral_gain_db = 0;
    auto* d = new graph_data<float>(1, 1, F, 0, 0.6, 1);
    curve = new freq2_data<float>(F, INFINITE_PEAK_HOLD, 0, 1, 1.0);
    d->curves[0] = curve;
    g = new graph(d, "Band 1", "MHz", "dBFS", 0, 2457, -160, 0);
    screen.add(g);
    screen.frame();
  }
  void TearDown() override
  {
    delete engine;
    data_board::TearDown();
  }

  // One engine run on ADC A, with or without the tone, and a frame that shows it.
  void run(bool tone)
  {
    for (int32_t b = 0; b < F; b++)
      engine->set(0, b, tone && b == TONE_BIN ? 1 << 24 : 1000, 0);
    selected_first = curve->source_number;
    selected_second = curve->source_number + 1;
    fft_runs_started++;  // what the scheduler counts when it starts the engine
    curve->acquire();
    screen.frame();
  }
  double shown(int32_t bin) { return g->data->point_value(0, bin); }

  void tap()
  {
    point o = g->absolute_origin();
    int x = o.x + g->plot_left + g->plot_width() / 2, y = o.y + g->plot_top + g->plot_height() / 2;
    screen.mouse(EVENT_PRESS, x, y, 1);
    screen.mouse(EVENT_RELEASE, x, y, 1);
  }
};

TEST_F(peak_hold_graph, a_tap_lets_go_of_a_tone_that_has_gone)
{
  run(true);
  run(false);
  run(false);
  // Held: 84 dB above the floor around it after the tone went.
  ASSERT_GT(shown(TONE_BIN) - shown(TONE_BIN - 100), 60);
  tap();
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_EQ(screen.rejected_beeps, 0);
  run(false);
  EXPECT_NEAR(shown(TONE_BIN), shown(TONE_BIN - 100), 0.01);
  // And a tone that comes back is held again.
  run(true);
  run(false);
  EXPECT_GT(shown(TONE_BIN) - shown(TONE_BIN - 100), 60);
}

}  // namespace
