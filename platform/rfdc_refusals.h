#pragma once

#include <cstdint>

// Host build only: the driver stand-in can be told to refuse calls, so the program's error paths
// can be seen without a faulty converter. The file "rfdc_refuse" in the virtual board directory
// lists one refusal per line:
//
//   CALL [adc|dac] [TILE BLOCK]
//
// CALL is the function's name (metal_init, XRFdc_LookupConfig, XRFdc_SetDither, ...); the
// optional words limit the refusal to one converter type and to one block. A refused call
// changes nothing and returns its failure (XRFDC_FAILURE, null, or -1 for metal_init).
// Lines starting with '#' are comments. The file is read at every call.

constexpr uint32_t RFDC_ANY = 0xFFFFFFFFu;

// True when the call is refused for that type (0 ADC, 1 DAC, RFDC_ANY when the call has none),
// tile and block (RFDC_ANY when the call has none).
bool rfdc_call_refused(const char* call, uint32_t type, uint32_t tile, uint32_t block);
