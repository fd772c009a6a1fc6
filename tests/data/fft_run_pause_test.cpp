// The pause at the end of a main-loop pass takes FFT runs that complete within it. On an engine
// that answers at once (the fake below never clears its status), each pass serves up to one run
// more per extra run allowed, every source in turn and none twice while others wait, and a run
// nobody reads is left to the timeout as before.

#include "data/fft_run_copy.h"
#include "data/fft_run_pause.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

constexpr int32_t F = 1024;
// Long enough that runs answered at once are all taken within it, however busy the machine.
constexpr int64_t PAUSE_US = 50000;

class FftRunPause : public data_board
{
 protected:
  std::unique_ptr<fake_fft_engine> engine;
  std::vector<std::unique_ptr<freq2_data<float>>> curves;

  void SetUp() override
  {
    data_board::SetUp();
    data_init();
    engine = std::make_unique<fake_fft_engine>(F);
    graphs_running = true;
    data_update_step();  // step 0 serves nobody
  }

  void add_curves(int sources)
  {
    for (int n = 0; n < sources; n++)
      curves.push_back(std::make_unique<freq2_data<float>>(F, 0, n, 1, 1.0));
  }

  static void take(void* context)
  {
    for (auto& c : static_cast<FftRunPause*>(context)->curves)
      c->acquire();
  }

  // One pass as the main loop makes it: the graphs' tick, the update step, the pause.
  int pass(int extra_runs)
  {
    take(this);
    data_update_step();
    return pause_taking_fft_runs(PAUSE_US, extra_runs, take, this);
  }
};

struct turn_case
{
  int sources;
  int extra_runs;
  int passes;
  int most_updates;  // of any source: one a pass at most once the runs suffice (the first pass
                     // starts with nothing pending; the last run is read after the passes)
};

// Sources beyond the engine's two channels; extra runs from none up to more than a screen needs.
const turn_case TURN_CASES[] = {
    {4, 0, 8, 4}, {4, 1, 6, 6}, {4, 3, 4, 5}, {16, 3, 8, 4}, {2, 3, 5, 6}};

class EveryRunTaken : public FftRunPause, public testing::WithParamInterface<turn_case>
{};

// Every run started is read by the curves of both its sources (none lost, none read twice), and
// the sources take their turns evenly.
TEST_P(EveryRunTaken, EachSourceInTurn)
{
  const turn_case& c = GetParam();
  add_curves(c.sources);
  const int64_t runs_before = fft_runs_started;
  int taken = 0;
  for (int p = 0; p < c.passes; p++)
    taken += pass(c.extra_runs);
  take(this);  // the curves read the last run started
  const int64_t runs = fft_runs_started - runs_before;
  EXPECT_LE(taken, c.passes * c.extra_runs);
  EXPECT_EQ(runs, c.passes + taken);

  int total = 0, least = INT32_MAX, most = 0;
  for (auto& curve : curves)
  {
    total += curve->update_count;
    least = std::min(least, curve->update_count);
    most = std::max(most, curve->update_count);
  }
  // Both channels of every run were read.
  EXPECT_EQ(total, 2 * runs);
  EXPECT_GT(least, 0);
  EXPECT_LE(most - least, 1);
  EXPECT_LE(most, c.most_updates) << "a source updated twice in a pass while others waited";
  EXPECT_EQ(timeout_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Passes, EveryRunTaken, testing::ValuesIn(TURN_CASES));

TEST_F(FftRunPause, RunNotCompleteIsLeftToTheNextPass)
{
  add_curves(4);
  take(this);
  data_update_step();
  engine->regs[FFT_STATUS_WORD] = 0;
  const int64_t runs = fft_runs_started;
  EXPECT_EQ(pause_taking_fft_runs(2000, 3, take, this), 0);
  EXPECT_EQ(fft_runs_started, runs);
  EXPECT_FALSE(results_consumed);
}

TEST_F(FftRunPause, RunNobodyReadsEndsThePause)
{
  add_curves(4);
  take(this);
  data_update_step();  // ADC A and B
  // Their graph went away with the run pending; the others' requests are served, not started.
  curves.erase(curves.begin(), curves.begin() + 2);
  for (int p = 1; p <= 3; p++)
  {
    EXPECT_EQ(pass(3), 0);
    EXPECT_EQ(timeout_count, p) << "the timeout counts passes, not runs";
  }
}

}  // namespace
