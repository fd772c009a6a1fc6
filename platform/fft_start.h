#pragma once

#include <cstdint>

// Whether the FFT engine has taken the start last written to its control word. A board's engine
// takes a start as it is written: a status read after it tells of the new run. The virtual
// fabric takes it a moment later and clears the word then; until it has, the status may still
// read "complete" for the run before, while the new run's sources are already selected.
bool fft_start_taken(const volatile uint32_t* control_word);
