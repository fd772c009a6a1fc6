#pragma once

#include "platform/temp_files.h"

// selftest_status_path() ("/tmp/SELFTEST.txt" on the board): how QevApp's self-test tells the
// front-panel program about itself. Three lines: "SELF TEST", then "Running", "PASS" or "FAIL",
// then the time the run started; a new run writes a new time, so the same verdict twice is two
// pieces of news.

struct selftest_status
{
  char line_1[64];  // "SELF TEST"
  char line_2[64];  // "Running", "PASS" or "FAIL"
  char stamp[64];
};

// Writes the file anew; false when that fails.
bool write_selftest_status(const char* state, const char* stamp);

// Reads it; false when it is missing or not a file of ours.
bool read_selftest_status(selftest_status* status);
