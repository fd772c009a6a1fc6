#pragma once

// Test support for programs that start QevApp or fabrics: the test program owns the fabrics they
// load (QEV_BOARD_OWNER, see qev_board fabric --owner), and the programs it forks end with it, so
// a test that is killed (a timeout, Ctrl-C, a crash) leaves nothing running.

#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

// "QEV_BOARD_OWNER=<this test program>", for the environment of a program it starts.
inline std::string board_owner_setting()
{
  return "QEV_BOARD_OWNER=" + std::to_string(getpid());
}

// In a child just forked by `parent`: SIGKILL when the parent ends (kept across exec).
inline void end_with_parent(pid_t parent)
{
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)  // it ended before the request was made
    _exit(127);
}
