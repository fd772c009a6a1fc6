#pragma once
// What a fuzz target asserts: a failed check prints where and what, then aborts, which libFuzzer
// reports with the input that caused it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                       \
  do                                                                                \
  {                                                                                 \
    if (!(condition))                                                               \
    {                                                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                      \
    }                                                                               \
  } while (0)
