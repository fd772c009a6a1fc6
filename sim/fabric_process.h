#pragma once

#include <string>

#include "sim/fabric_bench.h"
#include "sim/fabric_owner.h"

// The fabric simulator as a process of its own, like a loaded bitstream: one per virtual board,
// named by the pid file "fabric.pid" in the board directory, its messages in "fabric.log".

// Stops a running fabric, starts one with the bench, serving the owners (see fabric_owner.h), and
// returns once it answers: 0, or 20 when it did not come up (with a message).
int start_fabric(const fabric_bench& bench, const fabric_owners& owners = {});

// Stops the board's fabric and leaves its memory reading zeros, as a board without a design.
// True when nothing runs any more.
bool stop_fabric();

// Pid of the board's running fabric, or 0.
int running_fabric_pid();

// A /proc command line (NUL-separated) of a fabric process: "qev_board fabric ...", by any path,
// also as the arguments of the emulator an arm64 build runs under.
bool is_fabric_command_line(const std::string& command);
