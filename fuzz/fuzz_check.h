#pragma once
// What a fuzz target asserts: a failed check prints where and what, then aborts, which libFuzzer
// reports with the input that caused it. The message goes to a copy of standard error taken
// before libFuzzer silences the program's own output (-close_fd_mask).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

inline int fuzz_report_fd = dup(STDERR_FILENO);

#define FUZZ_CHECK(condition)                                                               \
  do                                                                                        \
  {                                                                                         \
    if (!(condition))                                                                       \
    {                                                                                       \
      dprintf(fuzz_report_fd, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                              \
    }                                                                                       \
  } while (0)
