#pragma once

#include <cstdint>

// Trigger detection: the fabric freezes the capture memories when the watched ADC rises through
// the level, and the program refines the crossing to a fraction of a sample. The fabric side is
// app/trigger_detection.h.

// Set by the trigger menu.
extern int32_t trigger_source;  // -1 free run, else the ADC software number
extern double trigger_level;    // ADC counts
extern double trigger_hysteresis;

// Read by the time graphs.
extern bool trigger_found;
extern float trigger_offset;  // minus the crossing's position in samples from the capture start

// Time curves in existence (their constructor and destructor count): the main loop captures only
// while one may show the capture.
extern int32_t time_curves_alive;

// Trigger captures made: a copy of a capture memory holds what the capture of this number left.
extern int64_t trigger_captures;

// The capture's samples as the search reads them.
class capture_samples
{
 public:
  virtual int16_t sample(int32_t m) const = 0;

 protected:
  ~capture_samples() = default;
};

// The crossing of level w near l in a capture of s samples: the first sample at or above w from l
// on, then back to the last one below, interpolated linearly. False when no crossing can be
// placed (no sample reaches w, or the samples around it are equal); position is then l.
bool find_trigger_crossing(const capture_samples& samples, int32_t s, int32_t l, int32_t w,
                           float* position);
