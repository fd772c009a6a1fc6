/*
 * Feeds synthetic two-channel FFT results to xfer_data curves and checks the delay, phase and
 * magnitude they derive. The path through a run is fixed: a deliver function writes bins into the
 * fake engine, select names the pair those bins belong to, acquire folds them into the curve's
 * cross_spectrum, and process turns that average into values and status text. Curves and scheduler
 * meet in globals such as selected_first, pair_requested and results_consumed. Later tests cover
 * when acquire must hold back, how averages settle, and how curves on the same pair share one
 * accumulator and its zoom.
 */
#include "data/cross_spectrum.h"
#include "data/fft_scheduler.h"
#include "data/xfer_data.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int32_t F = 4096;
constexpr double RATE_MHZ = 4915.2;
constexpr double BIN_MHZ = RATE_MHZ / (2 * F);  // 0.6 MHz
// 23 is 0x17, the byte written as \x17 in the literal status strings further down.
constexpr char STATUS_COLOR = 23;

class TransferCurve : public data_board
{
 protected:
  std::unique_ptr<fake_fft_engine> engine;
  // The fixed seed gives each test the same sequence of phases and noise on every run.
  std::mt19937 random{11};

  void SetUp() override
  {
    data_board::SetUp();
    engine = std::make_unique<fake_fft_engine>(F);
    graphs_running = true;
  }

  // One engine run: a reference of random phase on channel A, on channel B the same signal
  // gain times stronger and delayed by delay_ns as it reaches band 1 or band 2 (where the bins
  // hold the conjugate of the alias of rate - f).
  void deliver_delay(double delay_ns, bool band1, double gain = 1.0)
  {
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    for (int32_t b = 0; b < F; b++)
    {
      const double a = angle(random);
      const double f = band1 ? b * BIN_MHZ : RATE_MHZ - b * BIN_MHZ;
      // MHz times ns over 1000 is turns, so 48 ns turns the phase by 0.6 * 48 / 1000 = 0.0288 per
      // bin. In band 2 the sign flips for the conjugate, but f also falls as b rises, so the phase
      // falls along the bins in both bands.
      const double shift = (band1 ? -1 : 1) * 2 * M_PI * f * delay_ns / 1000;
      const double r = 1e6;
      // The random angle is common to both channels, so it cancels between them and only the shift
      // remains.
      engine->set(0, b, (int32_t)std::lround(r * std::cos(a)),
                  (int32_t)std::lround(r * std::sin(a)));
      engine->set(1, b, (int32_t)std::lround(gain * r * std::cos(a + shift)),
                  (int32_t)std::lround(gain * r * std::sin(a + shift)));
    }
  }

  // The channels are drawn independently, so the phase between them is random from bin to bin and
  // follows no line.
  void deliver_noise()
  {
    std::uniform_int_distribution<int32_t> value(-1000000, 1000000);
    for (int32_t b = 0; b < F; b++)
      for (int channel : {0, 1})
        engine->set(channel, b, value(random), value(random));
  }

  // Stands in for the scheduler's choice of pair. Call it before acquire, which leaves the results
  // alone while another pair, or the same pair reversed, is selected.
  static void select(const xfer_data<float>& curve)
  {
    selected_first = curve.reference;
    selected_second = curve.source_number;
  }
};

// Types 3 and 4 are fed as band 1 and type 8 as band 2. Type 3 yields the phase less its fitted
// line, the other two the delay in ns.
struct delay_case
{
  int32_t type;
  double delay_ns;
};

const delay_case DELAY_CASES[] = {{4, 48.0}, {8, 48.0}, {4, 10.25}, {8, 3.5}, {3, 48.0}};

class TransferDelay : public TransferCurve, public testing::WithParamInterface<delay_case>
{};

}  // namespace

// Delays come from the true bin spacing, rate / 2F: a 48 ns cable difference reads 48 ns.
TEST_P(TransferDelay, StatusGroupDelayAndFittedLineReadTheDelay)
{
  const delay_case& c = GetParam();
  const bool band1 = c.type == 3 || c.type == 4;
  // The test never processes the fit itself: the curve fills it through the pointer it is given,
  // so the fit is declared first and outlives the curve.
  xfer_data_interp<float> fit(F);
  xfer_data<float> curve(F, 0, 0, 1, c.type, &fit, 1.0);
  for (int k = 0; k < 3; k++)
  {
    deliver_delay(c.delay_ns, band1);
    select(curve);
    curve.acquire();
    curve.process();
  }
  char expected[64];
  snprintf(expected, sizeof expected, "%cAverage delay %.3fns", STATUS_COLOR, c.delay_ns);
  EXPECT_STREQ(curve.status_text, expected);
  // The slope is in turns per bin and negative for a positive delay: 48 ns gives -0.0288, and
  // 0.0288 * 1000 / 0.6 = 48.
  EXPECT_NEAR(-curve.avg_slope * 1000 / BIN_MHZ, c.delay_ns, 1e-4);
  // The whole middle of the view is one good run.
  int32_t good = 0;
  for (int32_t i = 0; i < F; i++)
    good += !curve.bad[i];
  EXPECT_GT(good, F - 600);
  // The fitted line spans the good run inside the middle 70 % of the view (614 ... 3480).
  for (int32_t i : {700, 2000, 3400})
  {
    if (c.type == 3)
      EXPECT_NEAR(curve.values[i], 0, 1e-4) << i;  // the phase less the fitted line
    else
      EXPECT_NEAR(curve.values[i], c.delay_ns, 1e-3) << i;
    EXPECT_NEAR(fit.values[i], c.type == 3 ? 0 : c.delay_ns, 1e-3) << i;
  }
  // 600 and 3500 lie just outside the fitted span, where the line must be NaN rather than
  // extrapolated.
  for (int32_t i : {0, 600, 3500, F - 1})
    EXPECT_TRUE(std::isnan(fit.values[i])) << i;
  // The phase view blanks its first 500 points, and the magnitude view does the same.
  if (c.type == 3)
  {
    for (int32_t i : {0, 250, 499})
      EXPECT_TRUE(std::isnan(curve.values[i])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cables, TransferDelay, testing::ValuesIn(DELAY_CASES));

TEST_F(TransferCurve, NoUsablePhaseAsksForGoodPhasesInTheCentre)
{
  xfer_data_interp<float> fit(F);
  xfer_data<float> curve(F, 0, 0, 1, 3, &fit, 1.0);
  for (int k = 0; k < 3; k++)
  {
    deliver_noise();
    select(curve);
    curve.acquire();
    curve.process();
  }
  EXPECT_STREQ(curve.status_text, "\x17Put good phases in center to measure delay");
  // With no usable fit the slope is exactly zero, not a leftover or a chance value.
  EXPECT_EQ(curve.avg_slope, 0);
}

TEST_F(TransferCurve, MagnitudeOfTheRatio)
{
  xfer_data<float> curve(F, 0, 0, 1, 2, nullptr, 1.0);
  // Channel B at half the amplitude of A must read 20 * log10(0.5) = -6.02 dB; the delay does not
  // affect the magnitude.
  deliver_delay(48, true, 0.5);
  select(curve);
  curve.acquire();
  curve.process();
  for (int32_t i : {0, 499})
    EXPECT_TRUE(std::isnan(curve.values[i])) << i;
  for (int32_t i : {500, 2000, F - 1})
    EXPECT_NEAR(curve.values[i], 20 * std::log10(0.5), 1e-3) << i;
}

TEST_F(TransferCurve, WaitsForItsPairAndTakesEachUpdateOnce)
{
  xfer_data<float> curve(F, 4, 2, 3, 4, nullptr, 1.0);
  deliver_delay(5, true);
  selected_first = 3;  // the pair the other way round is not it
  selected_second = 2;
  curve.acquire();
  // An acquire that finds the wrong pair still files its request, indexed by reference and then
  // source.
  EXPECT_TRUE(pair_requested[2][3]);
  EXPECT_EQ(curve.spectrum->update_count, 0);
  select(curve);
  curve.acquire();
  curve.acquire();  // not processed yet: no second update
  EXPECT_EQ(curve.spectrum->update_count, 1);
  EXPECT_TRUE(results_consumed);
}

TEST_F(TransferCurve, AnIncompleteRunIsLeftForALaterPass)
{
  xfer_data<float> curve(F, 4, 2, 3, 4, nullptr, 1.0);
  deliver_delay(5, true);
  engine->regs[FFT_STATUS_WORD] = 0;
  // Cleared beforehand, so the checks below show whether acquire itself marked the results as
  // consumed.
  results_consumed = false;
  select(curve);
  curve.acquire();
  EXPECT_EQ(curve.spectrum->update_count, 0);
  EXPECT_TRUE(pair_requested[2][3]);
  EXPECT_FALSE(results_consumed);
  // The status of the run before, its start not yet taken by the virtual fabric.
  engine->regs[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
  // A start bit still set means the complete status belongs to the previous run, so acquire must
  // wait until the bit clears.
  engine->regs[FFT_CONTROL_WORD] = 1;
  curve.acquire();
  EXPECT_EQ(curve.spectrum->update_count, 0);
  engine->regs[FFT_CONTROL_WORD] = 0;
  curve.acquire();
  EXPECT_EQ(curve.spectrum->update_count, 1);
  EXPECT_TRUE(results_consumed);
}

struct transfer_settle_case
{
  int32_t choice;
  // For choice 4, 0.9^43 = 0.0108 is still above the coefficient and 0.9^44 = 0.0097 is not, hence
  // 44.
  int32_t settles_at;  // 0.9^k reaches the coefficient
};

// Peak holds average with 0.9 here.
const transfer_settle_case TRANSFER_SETTLE_CASES[] = {{0, 1},  {1, 1}, {2, 7},
                                                      {4, 44}, {6, 1}, {7, 1}};

class TransferAveraging : public TransferCurve,
                          public testing::WithParamInterface<transfer_settle_case>
{};

TEST_P(TransferAveraging, StartupRuleWithTheirOwnBase)
{
  const transfer_settle_case& c = GetParam();
  xfer_data<float> curve(F, c.choice, 0, 1, 2, nullptr, 1.0);
  // Asserting before each run that the average is unsettled makes settles_at exact: settling a run
  // early fails here, a run late fails after the loop.
  for (int32_t k = 1; k <= c.settles_at; k++)
  {
    ASSERT_FALSE(curve.spectrum->settled) << k;
    deliver_delay(1, true);
    select(curve);
    curve.acquire();
    curve.process();
  }
  EXPECT_TRUE(curve.spectrum->settled);
}

INSTANTIATE_TEST_SUITE_P(Choices, TransferAveraging, testing::ValuesIn(TRANSFER_SETTLE_CASES));

namespace {

// A graph window as the curves see it.
class test_graph : public curve_graph
{
 public:
  // The view limits and the bin spacing are both in MHz.
  double xmin = 0, xmax = 2457, start = 0, step = BIN_MHZ;
  int adopted = 0;
  std::string status;

  void curve_view_x(double* a, double* b) override
  {
    *a = xmin;
    *b = xmax;
  }
  double curve_x_data_start() override { return start; }
  double curve_x_data_step() override { return step; }
  // Counting the calls lets a test tell a view that was moved from one that was left alone.
  void curve_adopt_view_x(double a, double b) override
  {
    xmin = a;
    xmax = b;
    adopted++;
  }
  void curve_post_status(const char* text) override { status = text; }
};

}  // namespace

TEST_F(TransferCurve, SamePairSharesOneAverageAndItsZoom)
{
  // Declared before the curves, so the graphs outlive the curves that point to them.
  test_graph magnitude_graph, phase_graph;
  xfer_data<float> magnitude(F, 4, 0, 1, 2, nullptr, 1.0);
  xfer_data_interp<float> fit(F);
  xfer_data<float> phase(F, 4, 0, 1, 3, &fit, 1.0);
  xfer_data<float> other_averaging(F, 3, 0, 1, 3, nullptr, 1.0);
  magnitude.graph = &magnitude_graph;
  phase.graph = &phase_graph;
  // Type is not part of what identifies an accumulator, so magnitude and phase share one; the
  // averaging choice is, so the third curve gets its own.
  EXPECT_EQ(magnitude.spectrum, phase.spectrum);
  EXPECT_EQ(magnitude.spectrum->use_count, 2);
  EXPECT_NE(other_averaging.spectrum, phase.spectrum);

  deliver_delay(48, true);
  select(phase);
  phase.acquire();
  magnitude.acquire();  // the shared update is already taken
  EXPECT_EQ(phase.spectrum->update_count, 1);
  magnitude.process();
  phase.process();
  // The literal is split because A is a hex digit and would otherwise be read as part of the \x17
  // escape.
  EXPECT_EQ(phase_graph.status,
            "\x17"
            "Average delay 48.000ns");

  // Zooming the phase graph moves the magnitude graph.
  phase_graph.xmin = 600;
  phase_graph.xmax = 1200;
  // Order matters: phase passes on its changed view first, then magnitude picks it up. A count of
  // 1 also shows that the earlier process calls, made with equal views, moved nothing.
  phase.process();
  magnitude.process();
  EXPECT_EQ(magnitude_graph.adopted, 1);
  EXPECT_NEAR(magnitude_graph.xmin, 600, 1e-9);
  EXPECT_NEAR(magnitude_graph.xmax, 1200, 1e-9);

  // Resetting one restarts the shared average.
  magnitude.reset();
  EXPECT_EQ(phase.spectrum->update_count, 0);
  // A restarted average begins at 1e-30, not at zero.
  EXPECT_EQ(phase.spectrum->ref_power[100], 1e-30);
}

TEST_F(TransferCurve, LastUserFreesTheAccumulator)
{
  auto a = std::make_unique<xfer_data<float>>(F, 4, 0, 1, 2, nullptr, 1.0);
  auto b = std::make_unique<xfer_data<float>>(F, 4, 0, 1, 4, nullptr, 1.0);
  // The same two sources in reverse order are a different pair, with an accumulator of their own
  // linked after the first.
  auto c = std::make_unique<xfer_data<float>>(F, 4, 1, 0, 4, nullptr, 1.0);
  EXPECT_EQ(cross_spectrum::first(), a->spectrum);
  EXPECT_EQ(cross_spectrum::first()->next, c->spectrum);
  // This destroys the curve, unlike the curve's own reset, which restarts the average. The
  // accumulator stays while b uses it and leaves the list once b is gone too.
  a.reset();
  EXPECT_EQ(b->spectrum->use_count, 1);
  b.reset();
  EXPECT_EQ(cross_spectrum::first(), c->spectrum);
  EXPECT_EQ(c->spectrum->next, nullptr);
}
