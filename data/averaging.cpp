/*
 * Turns an averaging choice into its coefficient and weighs the updates of an average that is
 * starting up.
 */
#include "data/averaging.h"

#include <cmath>

const char* const averaging_names[AVERAGING_CHOICES] = {
    "None", "Minimal", "Moderate",        "Large",
    "Huge", "Immense", "Brief Peak Hold", "Infinite Peak Hold"};

static const double COEFFICIENTS[AVERAGING_CHOICES] = {1.0, 0.9, 0.5, 0.1, 0.01, 0.001, 0.9, 0.9};

double averaging_coefficient(int32_t choice)
{
  return choice >= 0 && choice < AVERAGING_CHOICES ? COEFFICIENTS[choice] : COEFFICIENTS[4];
}

double startup_weight(double base, int32_t k, double coefficient, bool* settled)
{
  if (*settled)
    return coefficient;
  // With base 0.9 and coefficient 0.1, update 21 weighs about 0.109; update 22 would weigh 0.098,
  // so it settles at 0.1.
  double r = std::pow(base, k);
  if (r <= coefficient)
  {
    *settled = true;
    return coefficient;
  }
  return r;
}
