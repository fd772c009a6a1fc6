#pragma once

#include "sim/fabric_bench.h"
#include "sim/fabric_memory.h"

// The clock measurement block: the design's stream clocks, expected at the rates the design was
// built for (the bench's), measured at the rates the converters really get.
class fabric_clock_measurement
{
 public:
  fabric_clock_measurement(const fabric_memory& memory, const fabric_bench& bench);
  void load(double adc_rate_hz, double dac_rate_hz);
  // Takes a measurement when one was asked for. True when it did.
  bool step(double adc_rate_hz, double dac_rate_hz);

 private:
  const fabric_memory& memory;
  const fabric_bench& bench;
  void measure(double adc_rate_hz, double dac_rate_hz);
};
