/*
 * Collects the self-test's results and carries them to the console, the status file and a result
 * file. add() gathers lines and keeps the overall verdict; write_selftest_result() stores them as
 * text that read_selftest_result() parses back. The two must agree on the title, the "time = " and
 * "result = " prefixes and the " | " separators.
 */
#include "selftest/selftest_report.h"

#include "board/selftest_status_file.h"
#include "platform/state_location.h"
#include "setup_file/setup_file_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const FILE_TITLE = "Qev self test";

// "PASS | check | figure": the check's name holds no bar, the figure may.
bool parse_line(const char* text, selftest_line* line)
{
  const char* first = strstr(text, " | ");
  if (!first)
    return false;
  // Only the first two bars split the line, so later ones stay in the figure.
  const char* second = strstr(first + 3, " | ");
  if (!second)
    return false;
  std::string verdict(text, first - text);
  if (verdict == "PASS")
    line->verdict = SELFTEST_PASS;
  else if (verdict == "FAIL")
    line->verdict = SELFTEST_FAIL;
  else if (verdict == "SKIP")
    line->verdict = SELFTEST_SKIP;
  else
    return false;
  // In "PASS | gain | 3 dB" the bars start at 4 and 11, so the check is 11 - 4 - 3 = 4 characters
  // long.
  snprintf(line->check, sizeof line->check, "%.*s", (int)(second - first - 3), first + 3);
  snprintf(line->figure, sizeof line->figure, "%s", second + 3);
  return true;
}

}  // namespace

const char* selftest_verdict_text(selftest_verdict v)
{
  return v == SELFTEST_PASS ? "PASS" : v == SELFTEST_FAIL ? "FAIL" : "SKIP";
}

void selftest_report::add(const char* check, selftest_verdict verdict, const char* format, ...)
{
  // A full report gives up its last line for the new one. passed stays false even if the line
  // given up was the failure.
  if (line_count == MAX_LINES)
    line_count--;
  selftest_line& l = lines[line_count++];
  snprintf(l.check, sizeof l.check, "%s", check);
  va_list a;
  va_start(a, format);
  vsnprintf(l.figure, sizeof l.figure, format, a);
  va_end(a);
  l.verdict = verdict;
  if (verdict == SELFTEST_FAIL)
    passed = false;
}

void selftest_report::summary(char* text, int size) const
{
  int failed = 0;
  for (int i = 0; i < line_count; i++)
    failed += lines[i].verdict == SELFTEST_FAIL;
  if (passed)
  {
    snprintf(text, size, "Self test PASS: %d checks passed.", line_count);
    return;
  }
  // snprintf returns the length it wanted, so n can reach size or more; the loop then stops before
  // size - n runs out.
  int n = snprintf(text, size, "Self test FAIL: %d of %d checks failed:", failed, line_count);
  for (int i = 0; i < line_count && n < size; i++)
    if (lines[i].verdict == SELFTEST_FAIL)
      n += snprintf(text + n, size - n, " %s;", lines[i].check);
  // Only a list that fitted ends in '.'; a cut one is left as it is.
  if (n > 0 && n < size && text[n - 1] == ';')
    text[n - 1] = '.';
}

const char* selftest_result_path()
{
  // Static so that the returned pointer outlives the call; it holds until the next call rebuilds
  // the path.
  static std::string path;
  path = std::string(setup_state_directory()) + "/selftest.result";
  return path.c_str();
}

bool write_selftest_result(const selftest_report& r, char* error, int size)
{
  // The title goes first because the reader ignores whatever stands before it.
  std::string text = std::string(FILE_TITLE) + "\ntime = " + r.time +
                     "\nresult = " + (r.passed ? "PASS" : "FAIL") + "\n";
  for (int i = 0; i < r.line_count; i++)
    text += std::string(selftest_verdict_text(r.lines[i].verdict)) + " | " + r.lines[i].check +
            " | " + r.lines[i].figure + "\n";
  std::string why;
  if (write_file_atomically(selftest_result_path(), text, &why))
    return true;
  snprintf(error, size, "%s", why.c_str());
  return false;
}

bool read_selftest_result(selftest_report* r)
{
  FILE* f = fopen(selftest_result_path(), "re");
  // A file that cannot be opened leaves *r untouched; past this point its old content is gone,
  // even when the result is false.
  if (!f)
    return false;
  *r = selftest_report();
  char text[512];
  bool titled = false, timed = false, judged = false;
  while (fgets(text, sizeof text, f))
  {
    text[strcspn(text, "\r\n")] = 0;
    selftest_line line;
    if (!titled)
      titled = strcmp(text, FILE_TITLE) == 0;
    else if (strncmp(text, "time = ", 7) == 0)
      timed = snprintf(r->time, sizeof r->time, "%s", text + 7) >= 0;
    else if (strncmp(text, "result = ", 9) == 0)
    {
      judged = true;
      // Any word but PASS counts as a failure.
      r->passed = strcmp(text + 9, "PASS") == 0;
    }
    else if (parse_line(text, &line) && r->line_count < selftest_report::MAX_LINES)
      r->lines[r->line_count++] = line;
  }
  fclose(f);
  r->finished = true;
  // A file lacking its title, time or result is refused; lines that do not parse are merely
  // skipped.
  return titled && timed && judged;
}

void announce_selftest_running(const selftest_report& r)
{
  write_selftest_status("Running", r.time);
}

void announce_selftest_result(const selftest_report& r)
{
  write_selftest_status(r.passed ? "PASS" : "FAIL", r.time);
}

void print_selftest_line(const selftest_line& l)
{
  printf("Self test  %s  %s: %s\n", selftest_verdict_text(l.verdict), l.check, l.figure);
  // Shows each line at once even when stdout is a pipe or a file.
  fflush(stdout);
}
