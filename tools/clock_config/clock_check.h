#pragma once

#include "tools/clock_config/clock_request.h"

// The rates (MHz) the synthesizers would really make for a request, without touching the board.
// Unacceptable independent rates are 0; a failed synchronous search gives two zeros.
void check_clock_request(const clock_request& request, double* adc_mhz, double* dac_mhz);
