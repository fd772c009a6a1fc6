/*
 * Decides whether a driver call is to fail, from the refusal file in the virtual board's
 * directory. Each call reads the file until one line matches, and a missing file refuses nothing.
 * A line is matched by call name first, then by its optional type and block words.
 */
#include "platform/rfdc_refusals.h"

#include "sim/virtual_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One line: the call's name, then optional "adc"/"dac" and "TILE BLOCK".
bool line_matches(char* line, const char* call, uint32_t type, uint32_t tile, uint32_t block)
{
  // strtok_r cuts the line up in place, so the buffer cannot be matched a second time.
  char* save = nullptr;
  const char* name = strtok_r(line, " \t\r\n", &save);
  if (!name || name[0] == '#' || strcmp(name, call) != 0)
    return false;
  long numbers[2];
  int count = 0;
  for (const char* word = strtok_r(nullptr, " \t\r\n", &save); word;
       word = strtok_r(nullptr, " \t\r\n", &save))
  {
    if (strcmp(word, "adc") == 0 || strcmp(word, "dac") == 0)
    {
      uint32_t wanted = word[0] == 'a' ? 0 : 1;
      // A call without a type passes this test, so the word does not limit it.
      if (type != RFDC_ANY && type != wanted)
        return false;
      continue;
    }
    char* end = nullptr;
    long n = strtol(word, &end, 10);
    if (end == word || *end != 0 || count == 2)
      return false;  // a line that cannot be read refuses nothing
    numbers[count++] = n;
  }
  // A tile without its block is incomplete, so the line refuses nothing.
  if (count == 1)
    return false;
  // A call that has no tile ignores the two numbers.
  if (count == 2 && tile != RFDC_ANY && (numbers[0] != (long)tile || numbers[1] != (long)block))
    return false;
  return true;
}

}  // namespace

bool rfdc_call_refused(const char* call, uint32_t type, uint32_t tile, uint32_t block)
{
  std::string path = std::string(virtual_board_dir()) + "/rfdc_refuse";
  FILE* f = fopen(path.c_str(), "r");
  if (!f)
    return false;
  char line[256];
  bool refused = false;
  while (!refused && fgets(line, sizeof line, f))
    refused = line_matches(line, call, type, tile, block);
  fclose(f);
  return refused;
}
