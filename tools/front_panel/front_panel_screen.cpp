#include "tools/front_panel/front_panel_screen.h"

#include "board/selftest_status_file.h"

#include <cstdio>
#include <cstring>
#include <time.h>
#include <unistd.h>

namespace {

constexpr double POLL_SECONDS = 0.1;
constexpr double RUNNING_LIMIT_SECONDS = 300;
constexpr double RESULT_SECONDS = 10;
constexpr double REDRAW_SECONDS = 0.5;

double now_seconds()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The status as one text; empty when there is none.
void status_text(char* text, int size)
{
  selftest_status s;
  if (read_selftest_status(&s))
    snprintf(text, size, "%s|%s|%s", s.line_1, s.line_2, s.stamp);
  else
    text[0] = 0;
}

}  // namespace

void sleep_seconds(double seconds)
{
  // Negative times must not reach the cast to an unsigned type; 0.5 becomes 500000.
  if (seconds > 0)
    usleep((useconds_t)(seconds * 1e6));
}

void front_panel_screen::show(const char* line_1, bool centered_1, const char* line_2,
                              bool centered_2, double seconds)
{
  mio->lock();
  display->set_line_1(line_1, centered_1);
  display->set_line_2(line_2, centered_2);
  display->draw();
  mio->unlock();
  hold(seconds);
}

void front_panel_screen::show_line_2(const char* line_2, double seconds)
{
  mio->lock();
  display->set_line_2(line_2, true);
  display->draw();
  mio->unlock();
  hold(seconds);
}

void front_panel_screen::blank()
{
  mio->lock();
  display->clear();
  mio->unlock();
  hold(0.5);
}

void front_panel_screen::hold(double seconds)
{
  const double end = now_seconds() + seconds;
  for (;;)
  {
    if (show_selftest_news())
      return;
    const double left = end - now_seconds();
    if (left <= 0)
      return;
    sleep_seconds(left < POLL_SECONDS ? left : POLL_SECONDS);
  }
}

bool front_panel_screen::show_selftest_news()
{
  char text[sizeof selftest_seen];
  status_text(text, sizeof text);
  if (!text[0] || strcmp(text, selftest_seen) == 0)
    return false;
  // Until the news is old: a run shows as long as it runs, then its verdict for a while, unless
  // another run starts meanwhile. Then the screen it interrupted comes back.
  char line_1[16], line_2[16];
  memcpy(line_1, display->line_1, sizeof line_1);
  memcpy(line_2, display->line_2, sizeof line_2);
  while (text[0] && strcmp(text, selftest_seen) != 0)
  {
    snprintf(selftest_seen, sizeof selftest_seen, "%s", text);
    selftest_status s;
    if (!read_selftest_status(&s))
      break;
    const bool running = strcmp(s.line_2, "Running") == 0;
    const double end = now_seconds() + (running ? RUNNING_LIMIT_SECONDS : RESULT_SECONDS);
    double drawn = 0;
    while (now_seconds() < end)
    {
      // While it runs the clock program may draw its rates here: drawn again now and then.
      if (now_seconds() - drawn >= (running ? REDRAW_SECONDS : RESULT_SECONDS))
      {
        mio->lock();
        display->set_line_1(s.line_1, true);
        display->set_line_2(s.line_2, true);
        display->draw();
        mio->unlock();
        drawn = now_seconds();
      }
      sleep_seconds(POLL_SECONDS);
      status_text(text, sizeof text);
      if (strcmp(text, selftest_seen) != 0)
        break;
    }
  }
  mio->lock();
  memcpy(display->line_1, line_1, sizeof line_1);
  memcpy(display->line_2, line_2, sizeof line_2);
  display->draw();
  mio->unlock();
  return true;
}
