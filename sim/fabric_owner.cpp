#include "sim/fabric_owner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The start time of a running process from /proc/PID/stat (its 22nd field); false when there is
// no such process or it has ended (a zombie has ended, whether or not it was reaped).
bool process_started(int pid, unsigned long long* started)
{
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f)
    return false;
  char text[1024];
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  // The command name in parentheses may hold spaces and parentheses itself.
  const char* after_name = strrchr(text, ')');
  if (!after_name)
    return false;
  char state = 0;
  unsigned long long start = 0;
  // The state, then 18 fields up to the start time.
  int read =
      sscanf(after_name + 1,
             " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
             &state, &start);
  if (read != 2 || state == 'Z' || state == 'X')
    return false;
  *started = start;
  return true;
}

}  // namespace

bool add_fabric_owner(fabric_owners* owners, const char* pid_text, const char* named_by,
                      char* error, int size)
{
  char* end = nullptr;
  errno = 0;
  long pid = strtol(pid_text, &end, 10);
  if (errno != 0 || end == pid_text || *end != 0 || pid <= 0 || pid > 0x7FFFFFFF)
  {
    snprintf(error, size, "The fabric's owner \"%s\" (%s) is not a process id.", pid_text,
             named_by);
    return false;
  }
  fabric_owner owner;
  owner.pid = (int)pid;
  if (!process_started(owner.pid, &owner.started))
  {
    snprintf(error, size, "The fabric's owner, process %ld (%s), is not running.", pid, named_by);
    return false;
  }
  if (owners->count == FABRIC_MAX_OWNERS)
  {
    snprintf(error, size, "The fabric takes at most %d owners.", FABRIC_MAX_OWNERS);
    return false;
  }
  owners->list[owners->count++] = owner;
  return true;
}

bool fabric_owners_running(const fabric_owners& owners)
{
  for (int i = 0; i < owners.count; i++)
  {
    unsigned long long started = 0;
    if (!process_started(owners.list[i].pid, &started) || started != owners.list[i].started)
      return false;
  }
  return true;
}
