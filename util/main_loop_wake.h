#pragma once

#include <cstdint>

// Wakes the main loop, which sleeps between passes until something is due. Whoever hands the
// main thread something to do (an input event queued, a browser's acknowledgement, a remote
// command, a finished write) calls main_loop_wake_signal() after making it visible; the loop's
// next wait then returns at once, so nothing waits for a timer to be seen.
//
// main_loop_wake_signal() may be called from any thread, any number of times (signals before a
// wait are kept, several count as one), and from a signal handler: it only writes to an
// eventfd. Only the main loop waits.

void main_loop_wake_signal();

// Main thread only: what the loop polls for a time (a frame due, a hold to end, a periodic
// check) says so, and the next wait ends within us microseconds at the latest.
void main_loop_wake_within(int64_t us);

// Waits until main_loop_wake_signal() was called since the last wait, or timeout_us passed
// (0: only takes a pending signal; negative: no timeout), or the earliest time asked for with
// main_loop_wake_within since the last wait, which this wait then forgets. True when woken by a
// signal.
bool main_loop_wait(int64_t timeout_us);

// Wake-ups since the program started, counted for the benchmarks: waits that ended by a signal
// and by their timeout.
struct main_loop_wake_counts
{
  int64_t signalled;
  int64_t timed_out;
};
main_loop_wake_counts main_loop_wakes();
