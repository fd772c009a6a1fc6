#pragma once

#include "sim/fabric_bench.h"

#include <csignal>

// The fabric simulator: serves the design's registers and memories in the virtual board's
// physmem until stop is set (or its board is taken away). Polls with short sleeps while the
// program uses the fabric, with long ones while it does not.
//
// answered is called once every register reads as a loaded design; still_wanted every half
// second (the simulator ends when it returns false).
int run_fabric_simulator(const fabric_bench& bench, volatile sig_atomic_t* stop, void (*answered)(),
                         bool (*still_wanted)());

// Sleep between polls: while the program is active (within ACTIVE_NS of its last request) and
// while it is idle.
constexpr long FABRIC_ACTIVE_POLL_NS = 100000;
constexpr long START_WATCH_POLL_NS = 20000;
// The start watch while the engine has been idle a while: an idle fabric costs next to nothing.
constexpr long START_WATCH_IDLE_POLL_NS = 200000;
constexpr long FABRIC_IDLE_POLL_NS = 2000000;
constexpr long long FABRIC_ACTIVE_NS = 1000000000;
