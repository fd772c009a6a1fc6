#include "web/web_frame.h"

#include <cstring>

#include "web/web_protocol.h"

namespace {

// Room reserved for a new frame: a screen of menus, or a graph of a few curves.
constexpr size_t TYPICAL_FRAME_BYTES = 64 * 1024;

int32_t word(const unsigned char* m, int offset)
{
  int32_t v;
  memcpy(&v, m + offset, 4);
  return v;
}

}  // namespace

web_frame::web_frame() : overlay_start(first_message)
{
  bytes.reserve(TYPICAL_FRAME_BYTES);
}

void web_frame::append(const unsigned char* message, int32_t length)
{
  int32_t padded = (length + 3) & ~3;
  size_t at = bytes.size() + LWS_PRE;
  bytes.resize(at + padded);
  memcpy(bytes.data() + at, message, length);
  memset(bytes.data() + at + length, 0, padded - length);
  int32_t type = word(message, 0);
  if (type == WS_COMMAND_GRAPH_DATA)
    last_graph_count = word(message, 56);
  else if (type == WS_COMMAND_WATERFALL)
  {
    last_graph_count = word(message, 40);
    has_waterfall = true;
  }
}

void web_frame::release()
{
  if (users.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}
