/*
 * Turns the raw bytes of a browser's event into a ws_event. The decoder reads through a
 * bounds-checking reader, so a short message yields zeros instead of a read past its end.
 * ws_event_type and ws_event_length read the header words directly and leave the size check to
 * their caller.
 */
#include "web/ws_event.h"

#include <cstring>

#include "web/web_protocol.h"

namespace {

// Copies with memcpy because m need not be aligned for 4-byte values.
class reader
{
 public:
  const unsigned char* m;
  int32_t length;

  bool has(int offset, int bytes) const { return length >= offset + bytes; }
  int32_t word(int offset) const
  {
    int32_t v = 0;
    if (has(offset, 4))
      memcpy(&v, m + offset, 4);
    return v;
  }
  float real(int offset) const
  {
    float v = 0;
    if (has(offset, 4))
      memcpy(&v, m + offset, 4);
    return v;
  }
};

}  // namespace

ws_event decode_ws_event(const unsigned char* m, int32_t length)
{
  reader r{m, length};
  ws_event e;
  e.type = r.word(0);
  e.length = length;
  // An unknown type, or one listed only as a command, leaves complete false.
  for (const ws_message_kind& k : ws_message_kinds)
    if (k.type == e.type && !k.command)
      e.complete = length >= k.fixed_bytes;
  switch (e.type)
  {
    case WS_EVENT_BUTTON_DOWN:
    case WS_EVENT_BUTTON_UP:
    case WS_EVENT_MOUSE_MOVE:
    case WS_EVENT_WHEEL:
      // Both coordinates are taken or neither: x and y need 16 bytes together.
      if (r.has(8, 8))
      {
        e.x = r.word(8);
        e.y = r.word(12);
      }
      if (e.type == WS_EVENT_WHEEL)
        e.step = r.word(16);
      else if (e.type != WS_EVENT_MOUSE_MOVE)
        e.button = r.word(16);
      break;
    case WS_EVENT_TOUCHSTART:
    case WS_EVENT_TOUCHEND:
    case WS_EVENT_TOUCHMOVE:
    case WS_EVENT_TOUCHCANCEL:
    {
      e.touch_count = r.word(8);
      // Positions take 8 bytes each from byte 12: a 28-byte message carries 2, so a touch_count of
      // 3 keeps 2. A negative count keeps none.
      int carried = r.has(8, 4) ? (length - 12) / 8 : 0;
      int kept = e.touch_count < carried ? e.touch_count : carried;
      if (kept > WS_EVENT_TOUCHES_KEPT)
        kept = WS_EVENT_TOUCHES_KEPT;
      e.touches_kept = kept < 0 ? 0 : kept;
      for (int i = 0; i < e.touches_kept; i++)
        e.touches[i] = {r.word(12 + 8 * i), r.word(16 + 8 * i)};
      break;
    }
    case WS_EVENT_RESIZE:
      if (r.has(8, 8))
      {
        e.width = r.word(8);
        e.height = r.word(12);
      }
      break;
    case WS_EVENT_TEXT_SIZE:
      if (r.has(8, 8))
      {
        e.text_width = r.real(8);
        e.text_height = r.real(12);
      }
      break;
    case WS_EVENT_GRAPH_COUNT_UPDATE:
      e.graph_count = r.word(8);
      break;
    default:
      break;
  }
  return e;
}

int32_t ws_event_type(const unsigned char* m)
{
  int32_t type;
  memcpy(&type, m, 4);
  return type;
}

int32_t ws_event_length(const unsigned char* m)
{
  int32_t length;
  memcpy(&length, m + 4, 4);
  return length;
}

// Moves, wheel turns and releases do not claim, so they leave a watcher watching.
bool claims_display(int32_t type)
{
  return type == WS_EVENT_BUTTON_DOWN || type == WS_EVENT_TOUCHSTART ||
         type == WS_EVENT_TAKE_CONTROL;
}
