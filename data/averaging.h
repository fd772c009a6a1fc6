#pragma once

#include <cstdint>

// The averaging choices of a graph, 0 "None" ... 7 "Infinite Peak Hold".
constexpr int AVERAGING_CHOICES = 8;
constexpr int32_t AVERAGING_DEFAULT = 4;
constexpr int32_t AVERAGING_BRIEF_PEAK_HOLD = 6;
constexpr int32_t AVERAGING_INFINITE_PEAK_HOLD = 7;
extern const char* const averaging_names[AVERAGING_CHOICES];

// The exponential-average coefficient of a choice; both peak holds give 0.9, which only transfer
// curves use.
double averaging_coefficient(int32_t choice);

// An average starts fast and slows to its coefficient: update k (counted from 1) weighs
// base^k (0.96 for spectra, 0.9 for transfer functions) until that reaches the coefficient,
// which is then used for good (settled).
double startup_weight(double base, int32_t k, double coefficient, bool* settled);
