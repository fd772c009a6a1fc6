#pragma once
// Death-test helper: the program's diagnostics go to standard output, which
// GoogleTest does not read, so the dying child sends them to standard error.

#include <gtest/gtest.h>
#include <unistd.h>

#define EXPECT_ABORT_WITH_MESSAGE(statement, message_regex) \
  EXPECT_DEATH(                                             \
      {                                                     \
        dup2(2, 1);                                         \
        statement;                                          \
      },                                                    \
      message_regex)

#define EXPECT_EXIT_WITH_MESSAGE(statement, status, message_regex) \
  EXPECT_EXIT(                                                     \
      {                                                            \
        dup2(2, 1);                                                \
        statement;                                                 \
      },                                                           \
      ::testing::ExitedWithCode(status), message_regex)
