/*
 * Turns the self-test's state and stamp into three lines of text and back, on top of board_files'
 * calls.
 */
#include "board/selftest_status_file.h"

#include "board/board_files.h"

#include <cstdio>
#include <cstring>

bool write_selftest_status(const char* state, const char* stamp)
{
  char text[128];
  snprintf(text, sizeof text, "SELF TEST\n%s\n%s\n", state, stamp);
  return write_board_file(selftest_status_path(), text);
}

bool read_selftest_status(selftest_status* s)
{
  FILE* f = open_board_file(selftest_status_path());
  if (!f)
    return false;
  char lines[3][64];
  int n = 0;
  while (n < 3 && read_board_file_line(f, lines[n], sizeof lines[n]))
    n++;
  fclose(f);
  // n counts the lines filled: below two, *s stays untouched; at two, the stamp becomes empty.
  if (n < 2)
    return false;
  snprintf(s->line_1, sizeof s->line_1, "%s", lines[0]);
  snprintf(s->line_2, sizeof s->line_2, "%s", lines[1]);
  snprintf(s->stamp, sizeof s->stamp, "%s", n > 2 ? lines[2] : "");
  return true;
}
