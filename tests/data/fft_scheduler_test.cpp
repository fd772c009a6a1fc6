#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "data/fft_engine.h"
#include "data/fft_pacing.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"
#include "util/time_of_day.h"

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Watches the engine's start word and input selects as the fabric would.
class Scheduler : public data_board
{
 protected:
  volatile uint32_t* engine = nullptr;
  volatile uint32_t* select_a = nullptr;
  volatile uint32_t* select_b = nullptr;

  void SetUp() override
  {
    data_board::SetUp();
    data_init();
    engine = hwalloc_block(FFT_CONTROL_ADDRESS, FFT_CONTROL_LENGTH);
    select_a = hwalloc_block(FFT_A_SELECT_ADDRESS, FFT_SELECT_LENGTH);
    select_b = hwalloc_block(FFT_B_SELECT_ADDRESS, FFT_SELECT_LENGTH);
    // Step 0 serves nobody (every stamp is 0, none lies below it).
    data_update_step();
  }

  // One update step; true when it started the engine.
  bool step()
  {
    engine[FFT_CONTROL_WORD] = 7;
    data_update_step();
    return engine[FFT_CONTROL_WORD] == 1;
  }
};

}  // namespace

TEST_F(Scheduler, OneGraphOfTwoAdcsGetsBothFromOneRun)
{
  request_source(0);
  request_source(1);
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 0);
  EXPECT_EQ(selected_second, 1);
  EXPECT_TRUE(selected_second_wanted);
  // Hardware numbers on the RFSoC4x2: ADC A is block 3.
  EXPECT_EQ(select_a[0], 3u);
  EXPECT_EQ(select_b[0], 2u);
}

struct single_case
{
  int32_t source;
  int32_t partner;
  uint32_t input_b;
};

// A lone request takes the next source number as its partner, whatever that is; no curve takes
// the partner's channel.
const single_case SINGLE_CASES[] = {{0, 1, 2}, {2, 3, 0}, {8, 9, 8}, {15, 0, 3}};

class LoneRequest : public Scheduler, public testing::WithParamInterface<single_case>
{};

TEST_P(LoneRequest, PartnerIsTheNextNumber)
{
  const single_case& c = GetParam();
  request_source(c.source);
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, c.source);
  EXPECT_EQ(selected_second, c.partner);
  EXPECT_FALSE(selected_second_wanted);
  EXPECT_EQ(select_b[0], c.input_b);
}

INSTANTIATE_TEST_SUITE_P(Sources, LoneRequest, testing::ValuesIn(SINGLE_CASES));

TEST_F(Scheduler, OldestRequestFirstAndRenewedGoesToTheBack)
{
  // Source 3 was served at step 1, source 1 at step 2, source 2 never: 2 is oldest.
  request_sequence = 5;
  single_stamp[3] = 1;
  single_stamp[1] = 2;
  single_stamp[2] = 0;
  for (int n : {1, 2, 3})
    request_source(n);
  mark_results_consumed();
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 2);
  EXPECT_EQ(selected_second, 3);  // the next oldest of the others
  EXPECT_TRUE(selected_second_wanted);

  // 2 takes its data and renews; then 3 and 1 are the oldest.
  renew_source(2);
  renew_source(3);
  request_source(1);
  mark_results_consumed();
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 1);
  EXPECT_EQ(selected_second, 2);  // equal stamps: the lower number
}

TEST_F(Scheduler, PairsWinTiesAndTheOldestPairIsServed)
{
  request_sequence = 10;
  single_stamp[0] = 4;
  pair_stamp[1][2] = 4;
  pair_stamp[0][3] = 4;
  pair_stamp[2][1] = 6;
  request_source(0);
  request_pair(1, 2);
  request_pair(0, 3);
  request_pair(2, 1);
  EXPECT_TRUE(step());
  // Equal stamps: the pair wins, and of the pairs the earlier one in (0,0) ... (15,15) order.
  EXPECT_EQ(selected_first, 0);
  EXPECT_EQ(selected_second, 3);

  // An older single request beats the pairs.
  single_stamp[0] = 3;
  request_source(0);
  request_pair(1, 2);
  mark_results_consumed();
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 0);
  EXPECT_EQ(selected_second, 1);
}

TEST_F(Scheduler, RequestsLastOneStep)
{
  request_source(4 % 4);
  EXPECT_TRUE(step());
  mark_results_consumed();
  EXPECT_FALSE(step());  // nobody asked again
  // The memory still holds the run every curve has read: no curve may take it a second time.
  EXPECT_EQ(selected_first, -1);
  EXPECT_EQ(selected_second, -1);
}

// The curves that see themselves selected read the result memory: while a run is pending and
// its curves wait for it, it must stay the run of the selected sources.
TEST_F(Scheduler, APendingRunKeepsItsSelection)
{
  request_source(0);
  request_source(1);
  EXPECT_TRUE(step());
  for (int n = 0; n < 4; n++)
    request_source(n);
  EXPECT_FALSE(step());
  EXPECT_EQ(selected_first, 0);
  EXPECT_EQ(selected_second, 1);
  EXPECT_EQ(select_a[0], 3u);
  EXPECT_EQ(select_b[0], 2u);
  mark_results_consumed();
  request_source(2);
  request_source(3);
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 2);
  EXPECT_EQ(selected_second, 3);
  EXPECT_EQ(select_a[0], 1u);
}

// The engine reports the run complete, yet no curve reads it: a fault of the program.
TEST_F(Scheduler, UnreadResultsTimeOutAfterTenSteps)
{
  request_source(0);
  EXPECT_TRUE(step());
  engine[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 10; i++)
  {
    request_source(0);
    EXPECT_FALSE(step()) << i;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  request_source(0);
  EXPECT_FALSE(step());  // the eleventh gives up, once
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Timout for analyzing data.  This shouldn't occur.  Resetting.\n");
  request_source(0);
  EXPECT_TRUE(step());  // and the next restarts the engine
  EXPECT_EQ(timeout_count, 0);
  EXPECT_FALSE(fft_engine_stalled);
}

// An engine that completes nothing (a lost fabric clock, a wrong bitstream): one line when it
// begins (after ten steps and FFT_STALL_AFTER_US), none while it lasts, one when a run completes
// again. Meanwhile the engine is started again only every FFT_STALL_RETRY_US, not every ten
// steps.
TEST_F(Scheduler, AStalledEngineIsReportedOnceRetriedSlowlyAndRecovers)
{
  engine[FFT_STATUS_WORD] = 0;
  request_source(0);
  EXPECT_TRUE(step());
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 10; i++)
  {
    request_source(0);
    EXPECT_FALSE(step()) << i;
  }
  // Ten steps, yet a run younger than FFT_STALL_AFTER_US is only slow.
  request_source(0);
  EXPECT_FALSE(step());
  EXPECT_FALSE(fft_engine_stalled);
  usleep(FFT_STALL_AFTER_US);
  request_source(0);
  EXPECT_FALSE(step());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FFT engine not completing; spectra are held\n");
  EXPECT_TRUE(fft_engine_stalled);

  testing::internal::CaptureStdout();
  request_source(0);
  EXPECT_TRUE(step());  // one more try at once
  const int64_t tried = monotonic_us();
  int starts = 0, steps = 0;
  while (monotonic_us() - tried < FFT_STALL_RETRY_US / 2)
  {
    request_source(0);
    starts += step();
    steps++;
    usleep(200);
  }
  EXPECT_GT(steps, 100);
  EXPECT_EQ(starts, 0);
  usleep(FFT_STALL_RETRY_US / 2 + 10000);
  request_source(0);
  EXPECT_TRUE(step());  // the next try
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The engine answers: the run is read, and the spectra resume.
  engine[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
  testing::internal::CaptureStdout();
  renew_source(0);
  mark_results_consumed();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FFT engine completing again; spectra resume\n");
  EXPECT_FALSE(fft_engine_stalled);
  request_source(0);
  EXPECT_TRUE(step());
}

// A run pending for sources nobody asks for any more ("Go to Graphs" with other graphs) is given
// up at once, without a message, and the new sources are served.
TEST_F(Scheduler, APendingRunNobodyWantsGivesWayAtOnce)
{
  engine[FFT_STATUS_WORD] = 0;
  request_source(0);
  request_source(1);
  EXPECT_TRUE(step());
  testing::internal::CaptureStdout();
  request_source(4);
  request_source(5);
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 4);
  EXPECT_EQ(selected_second, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A reset (a tap on the plot, "Go to Graphs") while a run is pending: the run keeps its
// selection and is read when it completes. Four curves of a four-source plot, the engine
// completing each run two passes after its start, and a reset of all four at 100 passes along
// the way: no timeout, and every curve keeps taking runs.
TEST_F(Scheduler, ResetsDuringPendingRunsLoseNoRunAndTimeNothingOut)
{
  constexpr int32_t F = 4096;
  fake_fft_engine fabric(F);
  graphs_running = true;
  std::vector<std::unique_ptr<freq2_data<float>>> curves;
  for (int n = 0; n < 4; n++)
    curves.push_back(std::make_unique<freq2_data<float>>(F, 0, n, 1, 1.0));
  int resets = 0, pending_resets = 0, ready_in = -1;
  testing::internal::CaptureStdout();
  for (int pass = 0; pass < 2000; pass++)
  {
    if (pass % 7 == 3 && resets < 100)
    {
      resets++;
      pending_resets += !results_consumed;
      for (auto& c : curves)
        c->reset();
    }
    for (auto& c : curves)
      c->acquire();
    data_update_step();
    // The fabric takes a start as it is written and completes the run two passes later.
    if (engine[FFT_CONTROL_WORD] == 1)
    {
      engine[FFT_CONTROL_WORD] = 0;
      engine[FFT_STATUS_WORD] = 0;
      ready_in = 2;
    }
    else if (ready_in > 0 && --ready_in == 0)
      engine[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(resets, 100);
  EXPECT_GT(pending_resets, 50);
  for (auto& c : curves)
    EXPECT_GT(c->update_count, 10) << c->source_number;
  graphs_running = false;
}

TEST_F(Scheduler, SequenceWrapStartsTheStampsAgain)
{
  request_sequence = INT_MAX;
  single_stamp[5] = 100;
  pair_stamp[1][2] = 100;
  request_source(5);
  EXPECT_FALSE(step());  // this step serves nobody
  EXPECT_EQ(request_sequence, 0);
  EXPECT_EQ(single_stamp[5], 0);
  EXPECT_EQ(pair_stamp[1][2], 0);
  request_source(5);
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 5);
}

TEST_F(Scheduler, SecondInitialisationEndsTheProgram)
{
  EXPECT_EXIT((dup2(2, 1), data_init()), testing::ExitedWithCode(20),
              "Error in data_update::data_init\\(\\):  Double allocate.");
}

// Pacing: a source whose results wait to be shown is not served again until a frame went out,
// or until it has waited FFT_HOLD_LIMIT_US; the other sources are served meanwhile.
TEST_F(Scheduler, TakenSourcesWaitForTheirFrame)
{
  const int64_t t0 = 1000000;
  auto request_four = [] {
    for (int n = 0; n < 4; n++)
      request_source(n);
  };
  request_four();
  EXPECT_TRUE(step());
  renew_source(0);  // the curves take the run
  renew_source(1);
  mark_results_consumed();
  hold_taken_sources(t0);
  request_four();
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 2);
  EXPECT_EQ(selected_second, 3);
  renew_source(2);
  renew_source(3);
  mark_results_consumed();
  hold_taken_sources(t0 + 100);

  // All four wait for the frame: no run, and no selection to read the last run again.
  request_four();
  EXPECT_FALSE(step());
  EXPECT_EQ(selected_first, -1);

  release_held_sources();
  request_four();
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 0);
  EXPECT_EQ(selected_second, 1);
}

TEST_F(Scheduler, AHoldEndsAtItsLimitAndHoldsPairsToo)
{
  const int64_t t0 = 5000000;
  renew_source(1);
  hold_taken_sources(t0);
  request_pair(0, 1);
  request_source(1);
  EXPECT_FALSE(step());
  hold_taken_sources(t0 + FFT_HOLD_LIMIT_US - 1);
  request_pair(0, 1);
  EXPECT_FALSE(step());
  hold_taken_sources(t0 + FFT_HOLD_LIMIT_US);  // no frame came: served all the same
  request_pair(0, 1);
  EXPECT_TRUE(step());
  EXPECT_EQ(selected_first, 0);
  EXPECT_EQ(selected_second, 1);
}
