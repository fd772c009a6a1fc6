#include "web/connection_limit.h"

#include <sys/resource.h>

#include <cstdio>

#include "util/time_of_day.h"

namespace {

constexpr int64_t REPORT_PERIOD_US = 10000000;

// Refusals not yet reported, and when the last report went out.
struct refusal_report
{
  int unreported = 0;
  int64_t reported_us = 0;
};

// One line when refusals begin, then one per period with the count since the last line.
void report_refusal(refusal_report& r, const char* format, int limit)
{
  r.unreported++;
  int64_t now = time_of_day_us();
  if (r.reported_us && now - r.reported_us < REPORT_PERIOD_US)
    return;
  printf(format, r.unreported, limit);
  fflush(stdout);
  r.unreported = 0;
  r.reported_us = now;
}

refusal_report connections_refused, web_sockets_refused;

}  // namespace

int connection_descriptor_bound_for(int64_t descriptor_limit)
{
  int64_t reserve = descriptor_limit / 4 > 256 ? descriptor_limit / 4 : 256;
  int64_t bound = descriptor_limit - reserve;
  if (bound > 1 << 30)
    bound = 1 << 30;
  // A limit too small for the reserve still lets a browser or two in.
  return bound < 16 ? 16 : (int)bound;
}

int connection_descriptor_bound()
{
  static const int bound = [] {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
      return connection_descriptor_bound_for(1 << 20);
    return connection_descriptor_bound_for((int64_t)r.rlim_cur);
  }();
  return bound;
}

bool refuse_connection(int descriptor)
{
  // Descriptors are handed out lowest first: one at or past the bound means every one below it
  // is taken, so the connections kept never hold a descriptor past the bound.
  if (descriptor < connection_descriptor_bound())
    return false;
  report_refusal(connections_refused,
                 "WARNING: Refused %d web connections: descriptors from %d on are kept for the "
                 "program's own files.\n",
                 connection_descriptor_bound());
  return true;
}

bool refuse_web_socket(int open)
{
  if (open < WEB_SOCKETS_MAX)
    return false;
  report_refusal(web_sockets_refused,
                 "WARNING: Refused %d web sockets: at most %d are kept open at once.\n",
                 WEB_SOCKETS_MAX);
  return true;
}
