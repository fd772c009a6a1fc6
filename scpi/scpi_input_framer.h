#pragma once
// Splits a client's bytes into messages: a message ends at LF (a CR before it is dropped),
// except inside a definite-length block, whose bytes may be anything. A message longer than
// SCPI_INPUT_MAX is reported once and skipped up to its LF.

#include <cstddef>

enum
{
  SCPI_FRAME_MORE,     // all bytes taken, no message complete
  SCPI_FRAME_MESSAGE,  // message[0, length) is complete: take it, then clear()
  SCPI_FRAME_OVERRUN,  // the message passed SCPI_INPUT_MAX; its rest is being skipped
};

class scpi_input_framer
{
 public:
  char* message;  // SCPI_INPUT_MAX bytes
  size_t length;
  bool skipping;
  // Where a '#' or quote left the scan: which bytes may not end the message.
  int state;
  char quote;
  int length_digits;  // left to read of a block's length
  size_t block_left;  // bytes of a block still to come

  scpi_input_framer();
  ~scpi_input_framer();

  // Takes bytes up to the end of the next message or overrun; returns how many it took and
  // sets event.
  size_t take(const char* data, size_t n, int& event);

  // Forgets the message taken (or everything, on a new connection).
  void clear();
};
