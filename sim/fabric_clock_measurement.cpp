/*
 * Fills the clock measurement registers in the simulated memory. load writes the expected and the
 * first measured frequencies with the block's fixed words, and step measures again whenever the
 * start word is nonzero. Both sets hold the ADC, DAC and reference clocks in that order, in whole
 * hertz.
 */
#include "sim/fabric_clock_measurement.h"

#include "sim/fabric_layout.h"

#include <cmath>

namespace fl = fabric_layout;

fabric_clock_measurement::fabric_clock_measurement(const fabric_memory& memory,
                                                   const fabric_bench& bench)
    : memory(memory), bench(bench)
{}

void fabric_clock_measurement::measure(double adc_rate_hz, double dac_rate_hz)
{
  // A stream clock is the sample rate divided by the samples per clock: 4915.2 MHz with 8 points
  // gives 614400000 Hz.
  double clocks[fl::CLOCKS] = {adc_rate_hz / bench.points_per_clock,
                               dac_rate_hz / bench.points_per_clock, fl::CLOCK_REFERENCE_HZ};
  for (int i = 0; i < fl::CLOCKS; i++)
    memory.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_MEASURED + 4 * i) =
        (uint32_t)std::llround(clocks[i]);
}

void fabric_clock_measurement::load(double adc_rate_hz, double dac_rate_hz)
{
  uint32_t base = fl::CLOCK_MEASUREMENT;
  double expected[fl::CLOCKS] = {bench.adc_rate_mhz * 1e6 / bench.points_per_clock,
                                 bench.dac_rate_mhz * 1e6 / bench.points_per_clock,
                                 fl::CLOCK_REFERENCE_HZ};
  for (int i = 0; i < fl::CLOCKS; i++)
    memory.word(base + fl::CLOCK_EXPECTED + 4 * i) = (uint32_t)std::llround(expected[i]);
  measure(adc_rate_hz, dac_rate_hz);
  memory.word(base + fl::CLOCK_COUNT) = fl::CLOCKS;
  memory.word(base + fl::CLOCK_REFERENCE) = fl::CLOCK_REFERENCE_HZ;
  memory.word(base + fl::CLOCK_START) = 0;
  memory.word(base + fl::CLOCK_ID) = fl::CLOCK_ID_VALUE;
}

bool fabric_clock_measurement::step(double adc_rate_hz, double dac_rate_hz)
{
  volatile uint32_t& start = memory.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_START);
  if (start == 0)
    return false;
  measure(adc_rate_hz, dac_rate_hz);
  // Cleared after the results are written, so that zero marks a finished measurement.
  start = 0;
  return true;
}
