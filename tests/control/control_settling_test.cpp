#include "control/control.h"

#include <gtest/gtest.h>

// Updates each averaging choice needs after a restart before *OPC? may answer, as docs/SCPI.md
// lists them: spectra weigh 0.96^k, transfer curves 0.9^k, until the choice's coefficient.
TEST(control_settling_test, counts_by_averaging_choice)
{
  const int spectrum[8] = {1, 3, 17, 57, 113, 170, 50, 1};
  const int transfer[8] = {1, 1, 7, 22, 44, 66, 1, 1};
  for (int choice = 0; choice < 8; choice++)
  {
    EXPECT_EQ(settling_updates(choice, false), spectrum[choice]) << choice;
    EXPECT_EQ(settling_updates(choice, true), transfer[choice]) << choice;
  }
}
