#pragma once

// Shortest text for a value: the fixed form with nine decimals or the "%.9g"
// form, trailing fraction zeros removed, whichever is not longer (the fixed
// form wins ties). `out` needs room for 32 characters.
void format_number(char* out, double x);

// The same rule with `digits` significant digits and decimals; the number box
// uses 10.
void format_number_digits(char* out, double x, int digits);
