#include "util/main_loop_wake.h"

#include "util/time_of_day.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Made before main runs, so the first signal from any thread finds it.
const int wake_fd = [] {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0)
  {
    perror("eventfd for the main loop");
    abort();
  }
  return fd;
}();

main_loop_wake_counts counts;
// The earliest end asked for since the last wait (monotonic us); 0: none.
int64_t wake_by_us = 0;

}  // namespace

void main_loop_wake_signal()
{
  const uint64_t one = 1;
  // Full only after 2^64 - 2 signals without a wait; the loop is then awake anyway.
  const int saved = errno;
  (void)!write(wake_fd, &one, sizeof one);
  errno = saved;
}

void main_loop_wake_within(int64_t us)
{
  const int64_t by = monotonic_us() + (us > 0 ? us : 0);
  if (!wake_by_us || by < wake_by_us)
    wake_by_us = by;
}

bool main_loop_wait(int64_t timeout_us)
{
  if (wake_by_us)
  {
    const int64_t left = wake_by_us - monotonic_us();
    wake_by_us = 0;
    if (timeout_us < 0 || left < timeout_us)
      timeout_us = left > 0 ? left : 0;
  }
  pollfd p{wake_fd, POLLIN, 0};
  const timespec t{(time_t)(timeout_us / 1000000), (long)(timeout_us % 1000000) * 1000};
  // An interrupted wait ends early; the loop then finds nothing due and waits again.
  if (timeout_us != 0)
    ppoll(&p, 1, timeout_us > 0 ? &t : nullptr, nullptr);
  uint64_t pending = 0;
  const bool woken = read(wake_fd, &pending, sizeof pending) == (ssize_t)sizeof pending;
  (woken ? counts.signalled : counts.timed_out)++;
  return woken;
}

main_loop_wake_counts main_loop_wakes()
{
  return counts;
}
