#pragma once

// The processes a fabric serves ("qev_board fabric --owner PID", and QEV_BOARD_OWNER=PID in its
// environment). A fabric with owners ends by itself soon after one of them has ended, however it
// ended (killed, crashed), so a test or a program that is gone leaves no fabric running. Without
// owners it runs until "qev_board stop" or until its board directory goes.

constexpr int FABRIC_MAX_OWNERS = 2;  // one by the option, one by the environment

struct fabric_owner
{
  int pid = 0;
  // When it started (clock ticks after boot): tells the owner from a later process given its pid.
  unsigned long long started = 0;
};

struct fabric_owners
{
  fabric_owner list[FABRIC_MAX_OWNERS];
  int count = 0;
};

// Adds the process that pid_text names (named_by says where it was named, for the message). On
// a text that is no pid, a process that does not run, or too many owners, writes a one-line
// reason into error and returns false.
bool add_fabric_owner(fabric_owners* owners, const char* pid_text, const char* named_by,
                      char* error, int size);

// True while every owner still runs (true without owners).
bool fabric_owners_running(const fabric_owners& owners);
