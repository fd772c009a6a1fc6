#include "core/readstream.h"

#include "util/exit_status.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static void exit_program(int status)
{
  exit(status);
}

void (*parse_failure_exit)(int status) = exit_program;

// Ends through the hook; a hook that returns is a programming error.
[[noreturn]] static void fail(int status)
{
  parse_failure_exit(status);
  abort();
}

void open_readstream(readstream& rs, const char* path)
{
  rs.file = fopen(path, "r");
  if (!rs.file)
  {
    printf("Can't open input stream \"%s\".\n", path);
    fail(EXIT_CONFIGURATION_SYNTAX);
  }
  strncpy(rs.name, path, sizeof rs.name - 1);
  rs.name[sizeof rs.name - 1] = 0;
  rs.read_pos = 0;
  rs.write_pos = 0;
  rs.available = 0;
  rs.eof_count = 0;
  rs.consumed = 0;
  rs.line = 1;
}

int readstream::getchars()
{
  while (available == 0 && eof_count == 0)
  {
    // A read never wraps around the end of the ring.
    int room = write_pos > RING_SIZE - 256 ? RING_SIZE - write_pos : 256;
    errno = 0;
    size_t count = fread(buffer + write_pos, 1, (size_t)room, file);
    if (count > 0)
    {
      write_pos = (write_pos + (int)count) % RING_SIZE;
      available += (int)count;
    }
    else if (feof(file))
      eof_count = 1;
    else if (errno == EAGAIN)
    {
      clearerr(file);
      usleep(50000);
    }
    else
    {
      printf("Error reading file in readstream::getchars()!\n");
      fail(EXIT_CONFIGURATION_SYNTAX);
    }
  }
  if (available == 0)
  {
    eof_count++;
    return -1;
  }
  // Bytes are handed out unsigned, so a 0xFF byte is never taken for end of file.
  int c = (unsigned char)buffer[read_pos];
  read_pos = (read_pos + 1) % RING_SIZE;
  available--;
  consumed++;
  if (c == '\n')
    line++;
  return c;
}

void readstream::ungetchar()
{
  if (eof_count > 1)
  {
    eof_count--;
    return;
  }
  available++;
  consumed--;
  if (available > RING_SIZE || consumed < 0)
  {
    printf("Capacity exceeded for readstream::ungetchar()!\n");
    fail(EXIT_CONFIGURATION_SYNTAX);
  }
  read_pos = (read_pos + RING_SIZE - 1) % RING_SIZE;
  if (buffer[read_pos] == '\n')
    line--;
}

void readstream::ungetchars(int n)
{
  for (int i = 0; i < n; i++)
    ungetchar();
}

int readstream::back_to_line_start()
{
  // End-of-file results handed out are taken back first; they are not text of the line.
  while (eof_count > 1)
    ungetchar();
  int examined = 0;
  for (;;)
  {
    examined++;
    // The start of the file, or the oldest character the ring still holds, ends the walk
    // like a newline would.
    if (consumed == 0 || available == RING_SIZE)
      return examined;
    ungetchar();
    if (buffer[read_pos] == '\n')
    {
      getchars();
      return examined;
    }
  }
}
