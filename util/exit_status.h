#pragma once
// Exit statuses of every Qev program. A programming error aborts instead.

// A configuration file (or a stream the parse support reads) that cannot be read as one.
constexpr int EXIT_CONFIGURATION_SYNTAX = 10;
// Anything the program needs from its surroundings that fails: a device, a mapping, a file, a
// font, a driver, a bad command-line argument.
constexpr int EXIT_ENVIRONMENT_FAILURE = 20;
// QevApp -selftest: a check failed.
constexpr int EXIT_SELFTEST_FAILED = 30;
// QevApp -selftest: another QevApp runs on this board, whose board the test leaves alone.
constexpr int EXIT_BOARD_IN_USE = 31;
