#pragma once

#include "core/command_line.h"

// QevApp -selftest: refuses a board that a running QevApp holds (status 31); otherwise loads the
// selected configuration's design, checks it, brings the clocks and converters up as start-up
// does, runs the self-test with one line per check on standard output, writes the result file
// and the front panel's status, shuts the converters down and ends: status 0 when every check
// passed, 30 when one failed (10 and 20 keep their meaning for the configuration file and the
// environment).
[[noreturn]] void run_selftest_program(const command_line_options& options);
