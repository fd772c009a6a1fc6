#pragma once

#include "tools/clock_config/clock_request.h"

// The configuring run: programs the LMK04828 and both LMX2594 through the MIO pins under the MIO
// lock, reports the locks, writes "/tmp/FREQS.txt" and shows the rates on the front panel.
void configure_clocks(const clock_request& request);

// How a lock status word reads: the all-ones value is locked, 0 not locked, anything else is a
// read that changed level half-way.
const char* lock_status_text(unsigned value, unsigned locked);
