/*
 * Keeps each input device as two files of the same name under the board directory: a FIFO in
 * "input" and a one-word kind in "input-kind". Creating a device writes both, while a search lists
 * the FIFOs and reads the word of each candidate. Program paths are mapped by name alone, without
 * checking that the FIFO exists.
 */
#include "sim/virtual_input.h"

#include "sim/virtual_board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by virtual_input_kind, so the order must follow the enum. The words are also what the
// kind files hold.
const char* const KIND_NAMES[] = {"", "touchscreen", "mouse", "keyboard"};

std::string kind_path(const std::string& name)
{
  return std::string(virtual_board_dir()) + "/input-kind/" + name;
}

}  // namespace

std::string virtual_input_dir()
{
  return std::string(virtual_board_dir()) + "/input";
}

std::string virtual_input_path(const char* device_path)
{
  const char* prefix = "/dev/input/";
  size_t n = strlen(prefix);
  // Only a single name below the prefix is mapped: "/dev/input/by-id/x" gives an empty string.
  if (strncmp(device_path, prefix, n) != 0 || strchr(device_path + n, '/') ||
      strcmp(device_path + n, "..") == 0 || strcmp(device_path + n, ".") == 0)
    return "";
  return virtual_input_dir() + "/" + (device_path + n);
}

virtual_input_kind virtual_input_kind_of(const std::string& name)
{
  FILE* f = fopen(kind_path(name).c_str(), "r");
  if (!f)
    return VIRTUAL_INPUT_NONE;
  char word[32] = {};
  int got = fscanf(f, "%31s", word);
  fclose(f);
  if (got == 1)
    for (int k = VIRTUAL_INPUT_TOUCHSCREEN; k <= VIRTUAL_INPUT_KEYBOARD; k++)
      if (strcmp(word, KIND_NAMES[k]) == 0)
        return (virtual_input_kind)k;
  return VIRTUAL_INPUT_NONE;
}

bool create_virtual_input(const std::string& name, virtual_input_kind kind)
{
  if (!ensure_virtual_board_dir())
    return false;
  std::string board = virtual_board_dir();
  mkdir((board + "/input").c_str(), 0700);
  mkdir((board + "/input-kind").c_str(), 0700);
  std::string fifo = virtual_input_dir() + "/" + name;
  // An existing name is accepted and its kind is then rewritten.
  if (mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST)
    return false;
  FILE* f = fopen(kind_path(name).c_str(), "w");
  if (!f)
    return false;
  fprintf(f, "%s\n", KIND_NAMES[kind]);
  // Buffered text may reach the file only at fclose, so a failed write can show up here.
  return fclose(f) == 0;
}

std::string find_virtual_input(virtual_input_kind kind)
{
  DIR* d = opendir(virtual_input_dir().c_str());
  if (!d)
    return "";
  // readdir promises no order, so the smallest name is kept. The comparison is by character:
  // "event10" comes before "event2".
  std::string best;
  while (dirent* e = readdir(d))
    if (strncmp(e->d_name, "event", 5) == 0 && virtual_input_kind_of(e->d_name) == kind &&
        (best.empty() || strcmp(e->d_name, best.c_str()) < 0))
      best = e->d_name;
  closedir(d);
  return best;
}
