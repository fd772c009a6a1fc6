#pragma once

#include "sim/fabric_analog.h"
#include "sim/fabric_bench.h"
#include "sim/fabric_memory.h"

#include <cstdint>

// The trigger block and the capture memories. A start (control bit 0) captures every ADC at the
// same instants: the watched ADC's signal arms when it falls to the arm threshold and fires when
// it then reaches the fire threshold; the first sample at or above the fire threshold lands at
// memory position pre-trigger count × points per clock - fabric_layout::TRIGGER_LATENCY, and
// (pre + post) × points per clock samples are kept. Without a trigger within the stretch
// searched the memories get a stretch all the same and control bit 6 is set. Bit 31 marks the
// capture of this start as done; the program's next start clears both.
class fabric_trigger
{
 public:
  fabric_trigger(const fabric_memory& memory, const fabric_bench& bench, fabric_analog& analog);
  ~fabric_trigger();
  fabric_trigger(const fabric_trigger&) = delete;
  fabric_trigger& operator=(const fabric_trigger&) = delete;

  // Serves a start if one waits. True when it captured.
  bool step(const fabric_analog::inputs& in, int64_t first_sample);

 private:
  const fabric_memory& memory;
  const fabric_bench& bench;
  fabric_analog& analog;
  double* signals[8] = {};
  int signal_length = 0;

  // Captures; returns whether the trigger fired.
  bool capture(const fabric_analog::inputs& in, int64_t first_sample);
};
