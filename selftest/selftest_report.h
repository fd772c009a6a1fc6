#pragma once

// What a self-test found: one line per check with the figure measured and the verdict, and the
// result file beside the setup file that keeps the last run ("selftest.result").

enum selftest_verdict
{
  SELFTEST_PASS,
  SELFTEST_FAIL,
  SELFTEST_SKIP,  // not run: nothing to check here, or an earlier failure left nothing to run on
};

const char* selftest_verdict_text(selftest_verdict v);  // "PASS", "FAIL", "SKIP"

struct selftest_line
{
  char check[64];
  char figure[200];
  selftest_verdict verdict;
};

class selftest_report
{
 public:
  static constexpr int MAX_LINES = 96;
  char time[32] = "";  // when the run started, "YYYY-MM-DD HH:MM:SS" local time
  bool finished = false;
  bool passed = true;  // no line failed
  int line_count = 0;
  selftest_line lines[MAX_LINES];

  // Adds a line (a full report keeps its last line for the end); a failed line fails the run.
  void add(const char* check, selftest_verdict verdict, const char* figure_format, ...)
      __attribute__((format(printf, 4, 5)));
  // "PASS" or "FAIL", and the checks that failed, for the last line of the printout.
  void summary(char* text, int size) const;
};

// The result file: "<state directory>/selftest.result".
const char* selftest_result_path();
// Writes the report there (whole or not at all); false with the reason in error.
bool write_selftest_result(const selftest_report& report, char* error, int size);
// Reads the last one; false when there is none or it cannot be read.
bool read_selftest_result(selftest_report* report);

// The front panel's status file: "Running" now, then the report's verdict.
void announce_selftest_running(const selftest_report& report);
void announce_selftest_result(const selftest_report& report);

// Prints one line as the program's standard output shows it.
void print_selftest_line(const selftest_line& line);
