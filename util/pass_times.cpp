/*
 * Measures the time between successive calls and summarises it in batches. The static state has no
 * lock, so calls must come from one thread.
 */
#include "util/pass_times.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

void note_main_loop_pass()
{
  using clock = std::chrono::steady_clock;
  static const bool wanted = getenv("QEV_PASS_TIMES") != nullptr;
  if (!wanted)
    return;
  static std::vector<int64_t> passes;
  static clock::time_point last = clock::now(), reported = last;
  const clock::time_point now = clock::now();
  passes.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
  last = now;
  if (now - reported < std::chrono::seconds(5))
    return;
  reported = now;
  std::sort(passes.begin(), passes.end());
  // The pass just added keeps the vector from being empty. With 200 sorted passes the indexes are
  // 100 and 198.
  printf("Main loop pass: median %lld us, 99%% %lld us, %zu passes.\n",
         (long long)passes[passes.size() / 2], (long long)passes[passes.size() * 99 / 100],
         passes.size());
  fflush(stdout);
  passes.clear();
}
