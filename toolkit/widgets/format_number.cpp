#include "toolkit/widgets/format_number.h"

#include <cstdio>
#include <cstring>

namespace {

// Drops the zeros at the end of the fraction (before any exponent), then a
// point left with nothing after it.
void trim_fraction(char* text)
{
  char* point = strchr(text, '.');
  if (!point)
    return;
  char* exponent = strpbrk(point, "eE");
  char* end = exponent ? exponent : text + strlen(text);
  char* last = end;
  while (last > point + 1 && last[-1] == '0')
    last--;
  if (last == point + 1)
    last = point;
  memmove(last, end, strlen(end) + 1);
}

}  // namespace

void format_number_digits(char* out, double x, int digits)
{
  // The fixed form of a huge value runs to hundreds of characters; it never
  // wins then, but must fit while it is compared.
  char g_text[64];
  char f_text[400];
  snprintf(g_text, sizeof g_text, "%.*g", digits, x);
  snprintf(f_text, sizeof f_text, "%.*f", digits, x);
  trim_fraction(g_text);
  trim_fraction(f_text);
  if (strlen(f_text) <= strlen(g_text))
  {
    strcpy(out, f_text);
  }
  else
  {
    strcpy(out, g_text);
  }
}

void format_number(char* out, double x)
{
  format_number_digits(out, x, 9);
}
