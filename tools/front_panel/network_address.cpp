/*
 * Scans the routing trie line by line, remembering the previous line, because an address stands
 * just above its "/32 host LOCAL" mark.
 */
#include "tools/front_panel/network_address.h"

#include <cstdio>
#include <cstring>

namespace {

const int MAX_LINE = 2000;

const char* skip(const char* p, const char* characters)
{
  // strchr also finds the terminating zero, so without the test of *p the loop would run past the
  // end.
  while (*p && strchr(characters, *p))
    p++;
  return p;
}

}  // namespace

bool find_network_address(const char* fib_trie_path, char* address, int size)
{
  FILE* f = fopen(fib_trie_path, "r");
  if (!f)
    return false;
  static char line[MAX_LINE + 1], previous[MAX_LINE + 1];
  previous[0] = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, f))
  {
    line[strcspn(line, "\r\n")] = 0;
    if (strncmp(skip(line, " "), "/32 host LOCAL", 14) == 0)
    {
      const char* candidate = skip(previous, "|- ");
      if (strncmp(candidate, "127.0.0.1", 9) != 0)
      {
        snprintf(address, size, "%s", candidate);
        found = true;
      }
    }
    memcpy(previous, line, sizeof line);
  }
  fclose(f);
  return found;
}
