/*
 * Both copies step up to an 8-byte source boundary with narrow loads, move the bulk in 64-bit
 * loads and finish the tail narrowly. A count of zero loads nothing, though note is still told of
 * a stretch of 0.
 */
#pragma once
// The loads of device_memory.h, shared by the board and host forms: note(width index, n) is told
// of each stretch of n transactions of one width.

#include "platform/device_memory.h"

#include <cstring>

template <typename Count>
void copy_device_words(uint32_t* to, const volatile uint32_t* from, size_t count, Count note)
{
  if (count && ((uintptr_t)from & 7) != 0)
  {
    note(1, 1);
    *to++ = *from++;
    count--;
  }
  note(2, count / 2);
  for (; count >= 2; count -= 2, from += 2, to += 2)
  {
    const uint64_t pair = *(const volatile uint64_t*)from;
    // Only the source is known to be 8-byte aligned here; memcpy lets the destination be less so.
    memcpy(to, &pair, sizeof pair);
  }
  if (count)
  {
    note(1, 1);
    *to = *from;
  }
}

template <typename Count>
void copy_device_halfwords(uint16_t* to, const volatile uint16_t* from, size_t count, Count note)
{
  if (count && ((uintptr_t)from & 2) != 0)
  {
    note(0, 1);
    *to++ = *from++;
    count--;
  }
  // From an address ending in 2 with count 8: one halfword reaches 4, this pair reaches 8, one
  // 64-bit load takes four, and the last halfword goes alone.
  if (count >= 2 && ((uintptr_t)from & 4) != 0)
  {
    note(1, 1);
    const uint32_t two = *(const volatile uint32_t*)from;
    memcpy(to, &two, sizeof two);
    to += 2, from += 2, count -= 2;
  }
  note(2, count / 4);
  for (; count >= 4; count -= 4, from += 4, to += 4)
  {
    const uint64_t four = *(const volatile uint64_t*)from;
    memcpy(to, &four, sizeof four);
  }
  if (count >= 2)
  {
    note(1, 1);
    const uint32_t two = *(const volatile uint32_t*)from;
    memcpy(to, &two, sizeof two);
    to += 2, from += 2, count -= 2;
  }
  if (count)
  {
    note(0, 1);
    *to = *from;
  }
}
