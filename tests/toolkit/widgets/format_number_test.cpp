/*
 * Checks the text that format_number and format_number_digits write into a caller's buffer, for
 * everyday and extreme doubles.
 */
#include "toolkit/widgets/format_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

struct shortest_case
{
  double value;
  const char* text;
};

TEST(format_number, picks_the_shorter_of_fixed_and_exponent_forms)
{
  // 1e6 stays in fixed form while 1e9 switches to an exponent, and 3e-10 is written as plain 0.
  const shortest_case cases[] = {
      {1.5, "1.5"},
      {100, "100"},
      {1e6, "1000000"},
      {1e9, "1e+09"},
      {0.001, "0.001"},
      {2.5e-7, "2.5e-07"},
      {1.5e20, "1.5e+20"},
      {3e-10, "0"},
      {-0.5, "-0.5"},
      {0, "0"},
      {123456789, "123456789"},
      {1.25e-5, "1.25e-05"},
  };
  for (const shortest_case& c : cases)
  {
    char out[32];
    format_number(out, c.value);
    EXPECT_STREQ(out, c.text) << "value " << c.value;
  }
}

TEST(format_number, ten_digit_form_of_the_number_box)
{
  char out[32];
  format_number_digits(out, 12345.678901234, 10);
  // Ten significant digits give 12345.67890, and the trailing zero is dropped.
  EXPECT_STREQ(out, "12345.6789");
  format_number_digits(out, 0.1, 10);
  EXPECT_STREQ(out, "0.1");
}

TEST(format_number, extreme_values_stay_short)
{
  char out[32];
  format_number(out, DBL_MAX);
  EXPECT_STREQ(out, "1.79769313e+308");
  format_number(out, -DBL_MAX);
  // Strictly less than, because the terminating null needs a byte too.
  EXPECT_LT(strlen(out), sizeof out);
}

}  // namespace
