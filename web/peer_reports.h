#pragma once
// Reports of what a peer sent wrong. Such a report names lengths and types only, never the
// bytes received, and one connection's reports of one kind are limited: the first is printed,
// the next ones within 10 s are only counted, and the count goes out with the next report let
// through or when the connection closes. A peer that keeps sending garbage adds a line of each
// kind every 10 s to the log.

#include <cstdint>
#include <string>

constexpr int64_t PEER_REPORT_PERIOD_US = 10000000;

struct peer_report_limit
{
  const char* kind;  // what is reported, in the plural ("mismatched packets")
  int64_t last_us = 0;
  int held_back = 0;

  // True when a report may be printed now (after the count of those held back, if any).
  bool allow();
  // The connection has closed: the count of reports held back, if any.
  void closed();
};

// Text from a peer (a request path) as it may be printed: printable ASCII stays, every other
// byte and the backslash become \xNN, so no line end or terminal control reaches the log.
std::string escaped_for_log(const char* text);
