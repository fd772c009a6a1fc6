#pragma once

#include <cstdint>
#include <cstdio>

// Buffered character reader over a file with look-ahead by pushing characters back. Push-back
// never rereads the file: at most the 1024 characters of the ring can be pushed back.
class readstream
{
 public:
  static constexpr int RING_SIZE = 1024;

  char name[200];
  FILE* file;
  char buffer[RING_SIZE];
  int32_t read_pos;
  int32_t write_pos;
  int32_t available;
  int32_t eof_count;  // 0 before end of file; then 1 plus one per end-of-file result handed out
  int64_t consumed;
  int32_t line;

  // Next character (0..255) or -1 at end of file.
  int getchars();
  // Takes back the last result: an end-of-file result first, otherwise a character.
  void ungetchar();
  void ungetchars(int n);
  // Walks back to just behind the newline ending the previous line (or to the start of the
  // file, or as far as the ring reaches); returns the characters examined, the boundary counted.
  int back_to_line_start();
};

// Opens path; a file that cannot be opened ends the program with status 10.
void open_readstream(readstream& rs, const char* path);

// How a reading or parse failure ends the program: exit with the status given (10). A harness
// that feeds many files to one process replaces it with a function that unwinds to the harness;
// it must never return to its caller.
extern void (*parse_failure_exit)(int status);
