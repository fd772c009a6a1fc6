/*
 * Limits how often reports about a peer are printed and escapes peer text for the log.
 */
#include "web/peer_reports.h"

#include <cstdio>

#include "util/time_of_day.h"

namespace {

void print_held_back(const char* kind, int n)
{
  printf("(%d more %s from this connection not reported.)\n", n, kind);
}

}  // namespace

bool peer_report_limit::allow()
{
  int64_t now = time_of_day_us();
  // Zero in `last_us` means nothing printed yet. With reports at 1, 4 and 12 s, the second is
  // counted and the third, 11 s after the first, prints that count.
  if (last_us && now - last_us < PEER_REPORT_PERIOD_US)
  {
    held_back++;
    return false;
  }
  if (held_back)
    print_held_back(kind, held_back);
  held_back = 0;
  last_us = now;
  return true;
}

void peer_report_limit::closed()
{
  if (held_back)
  {
    print_held_back(kind, held_back);
    fflush(stdout);
  }
  held_back = 0;
}

std::string escaped_for_log(const char* text)
{
  std::string out;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++)
  {
    if (*p >= 0x20 && *p < 0x7f && *p != '\\')
      out += (char)*p;
    else
    {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", *p);
      out += code;
    }
  }
  return out;
}
