#pragma once

// The DAC -> ADC paths the self-test drives, as a configuration's `selftest_paths` names them:
// "DAC B -> ADC A, DAC B -> ADC B" by the labels the menus show, or "none".

constexpr int SELFTEST_MAX_PATHS = 16;

struct selftest_path
{
  int dac;  // software numbers
  int adc;
};

struct selftest_path_list
{
  selftest_path paths[SELFTEST_MAX_PATHS];
  int count = 0;
};

// The board's usual loopback when the configuration names none: on the RFSoC4x2 DAC B cabled to
// ADC A and ADC B (the Quick Start's loopback); on the ZCU111 the XM500's DAC 7 - n to ADC n.
const char* default_selftest_paths();

// Reads a list for a board of `dacs` DACs and `adcs` ADCs; false with a one-line reason in error.
bool parse_selftest_paths(const char* text, int dacs, int adcs, selftest_path_list* list,
                          char* error, int size);
