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
  // Room that libwebsockets may use before a write.
  bytes.resize(first_message);
}

void web_frame::append(const unsigned char* message, int32_t length)
{
  int32_t padded = (length + 3) & ~3;
  // The web socket frame's header, as libwebsockets would write it for a server's final binary
  // frame (unmasked): the frame is then sent as it stands, in as few writes as the socket takes.
  unsigned char header[10];
  int header_bytes;
  header[0] = 0x82;
  if (padded < 126)
  {
    header[1] = (unsigned char)padded;
    header_bytes = 2;
  }
  else if (padded < 65536)
  {
    header[1] = 126;
    header[2] = (unsigned char)(padded >> 8);
    header[3] = (unsigned char)padded;
    header_bytes = 4;
  }
  else
  {
    header[1] = 127;
    for (int i = 0; i < 8; i++)
      header[2 + i] = (unsigned char)((uint64_t)padded >> (56 - 8 * i));
    header_bytes = 10;
  }
  size_t at = bytes.size();
  bytes.resize(at + header_bytes + padded);
  memcpy(bytes.data() + at, header, header_bytes);
  at += header_bytes;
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
