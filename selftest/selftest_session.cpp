#include "selftest/selftest_session.h"

#include "data/fft_scheduler.h"
#include "selftest/selftest_run.h"

#include <cstdio>

int selftest_runs_finished = 0;
void (*selftest_news_hook)(bool finished) = nullptr;

namespace {

selftest_run* running = nullptr;
selftest_report* last = nullptr;

}  // namespace

bool start_selftest()
{
  if (running)
    return false;
  running = new selftest_run;
  printf("Self test started.\n");
  fflush(stdout);
  announce_selftest_running(running->report);
  return true;
}

bool selftest_running()
{
  return running != nullptr;
}

const selftest_report* current_selftest_report()
{
  if (running)
    return &running->report;
  if (!last)
  {
    selftest_report r;
    if (!read_selftest_result(&r))
      return nullptr;
    last = new selftest_report(r);
  }
  return last;
}

namespace {

// Prints what the last step added; at the end keeps the report, writes the result and tells the
// front panel, the scheduler and the application.
void after_step(int printed, bool more)
{
  for (int i = printed; i < running->report.line_count; i++)
    print_selftest_line(running->report.lines[i]);
  if (more)
  {
    if (printed != running->report.line_count && selftest_news_hook)
      selftest_news_hook(false);
    return;
  }
  if (!last)
    last = new selftest_report;
  *last = running->report;
  delete running;
  running = nullptr;
  char text[400];
  last->summary(text, sizeof text);
  printf("%s\n", text);
  if (!write_selftest_result(*last, text, sizeof text))
    printf("Could not write the self-test result to \"%s\": %s.\n", selftest_result_path(), text);
  fflush(stdout);
  announce_selftest_result(*last);
  // The engine starts afresh for the curves; what it holds now is the test's.
  selected_first = selected_second = -1;
  results_consumed = true;
  selftest_runs_finished++;
  if (selftest_news_hook)
    selftest_news_hook(true);
}

}  // namespace

void step_selftest()
{
  if (!running)
    return;
  const int printed = running->report.line_count;
  after_step(printed, running->step());
}

void cancel_selftest()
{
  if (!running)
    return;
  const int printed = running->report.line_count;
  running->cancel();
  after_step(printed, false);
}
