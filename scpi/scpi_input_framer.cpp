/*
 * Collects incoming bytes in one fixed buffer and reports each finished message. The scan state
 * survives between calls to take(), so a string or block may arrive in pieces. After a complete
 * message the caller must use it, call clear() and pass in the bytes not yet taken; without
 * clear() the next message would be appended to the old one.
 */
#include "scpi/scpi_input_framer.h"

#include <cstdlib>

#include "scpi/scpi_session.h"

namespace {
enum
{
  TEXT,
  QUOTED,
  HASH,
  LENGTH,
  BLOCK,
};
}  // namespace

scpi_input_framer::scpi_input_framer()
    : message((char*)malloc(SCPI_INPUT_MAX)),
      length(0),
      skipping(false),
      state(TEXT),
      quote(0),
      length_digits(0),
      block_left(0)
{
  if (!message)
    abort();
}

scpi_input_framer::~scpi_input_framer()
{
  free(message);
}

void scpi_input_framer::clear()
{
  length = 0;
  skipping = false;
  state = TEXT;
  block_left = 0;
}

size_t scpi_input_framer::take(const char* data, size_t n, int& event)
{
  size_t i = 0;
  while (i < n)
  {
    char c = data[i];
    if (skipping)
    {
      i++;
      if (c == '\n')
        clear();
      continue;
    }
    if (state == BLOCK)
    {
      // The block's bytes, as many as are here, with no look at them.
      size_t run = n - i < block_left ? n - i : block_left;
      size_t room = SCPI_INPUT_MAX - length;
      if (run > room)
        run = room;
      for (size_t k = 0; k < run; k++)
        message[length + k] = data[i + k];
      length += run;
      i += run;
      block_left -= run;
      if (block_left == 0)
        state = TEXT;
      if (length == SCPI_INPUT_MAX && state == BLOCK)
      {
        skipping = true;
        event = SCPI_FRAME_OVERRUN;
        return i;
      }
      continue;
    }
    if (state == HASH)
    {
      // Only 1 to 9 opens a definite-length block. After any other byte, such as the H of #H1F,
      // the scan returns to text and examines that same byte below.
      state = (c >= '1' && c <= '9') ? LENGTH : TEXT;
      length_digits = c - '0';
      block_left = 0;
    }
    else if (state == LENGTH)
    {
      if (c >= '0' && c <= '9')
      {
        // Lengths past the input bound are all the same: too long.
        if (block_left <= SCPI_INPUT_MAX)
          block_left = block_left * 10 + (size_t)(c - '0');
        // For #15HELLO the 1 announces one length digit, the 5 sets block_left to 5, and the next
        // five bytes pass unexamined.
        if (--length_digits == 0)
          state = block_left > 0 ? BLOCK : TEXT;
      }
      else
        state = TEXT;
    }
    if (state == TEXT || state == QUOTED)
    {
      if (c == '\n')
      {
        i++;
        if (length > 0 && message[length - 1] == '\r')
          length--;
        // An LF inside an open quote also ends the message, so the quote is forgotten.
        state = TEXT;
        event = SCPI_FRAME_MESSAGE;
        return i;
      }
      if (state == QUOTED)
      {
        if (c == quote)
          state = TEXT;
      }
      else if (c == '#')
        state = HASH;
      else if (c == '\'' || c == '"')
      {
        state = QUOTED;
        quote = c;
      }
    }
    // The LF is not stored, so exactly SCPI_INPUT_MAX bytes followed by LF still pass.
    if (length == SCPI_INPUT_MAX)
    {
      skipping = true;
      event = SCPI_FRAME_OVERRUN;
      return i;
    }
    message[length++] = c;
    i++;
  }
  event = SCPI_FRAME_MORE;
  return i;
}
