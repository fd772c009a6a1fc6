#pragma once
// Message types and constants of the "lws-qev" web socket protocol. Every message is made of
// little-endian 32-bit words: word 0 the type, word 1 the length in bytes including the header.

#include <cstdint>

constexpr int WS_COMMAND_RECTANGLE = 101;
constexpr int WS_COMMAND_TRIANGLE = 102;
constexpr int WS_COMMAND_CIRCLE = 103;
constexpr int WS_COMMAND_LINE = 104;
constexpr int WS_COMMAND_GRAPH_DATA = 105;
constexpr int WS_COMMAND_TEXT = 107;
constexpr int WS_COMMAND_FONT = 108;
constexpr int WS_COMMAND_MULTICOLORED_TEXT = 109;
constexpr int WS_COMMAND_SVG_FROM_WEB = 110;
constexpr int WS_COMMAND_GRAPH_DATA_OLD = 199;  // understood by the client, never sent
constexpr int WS_COMMAND_SET_CURRENT_LAYER = 201;
constexpr int WS_COMMAND_CLEAR_LAYER = 202;
constexpr int WS_COMMAND_MAKE_LAYER_VISIBLE = 203;
constexpr int WS_COMMAND_MAKE_LAYER_HIDDEN = 204;
constexpr int WS_COMMAND_SET_LAYER_VISIBILITY = 205;
constexpr int WS_COMMAND_COPY_LAYER_TO_LAYER = 206;
constexpr int WS_COMMAND_MOVE_LAYER_TO_LAYER = 207;
constexpr int WS_COMMAND_BEEP = 301;
constexpr int WS_COMMAND_TEXT_SIZE = 401;

constexpr int WS_EVENT_BUTTON_DOWN = 1101;
constexpr int WS_EVENT_BUTTON_UP = 1102;
constexpr int WS_EVENT_MOUSE_MOVE = 1103;
constexpr int WS_EVENT_WHEEL = 1104;
constexpr int WS_EVENT_TOUCHSTART = 1105;
constexpr int WS_EVENT_TOUCHEND = 1106;
constexpr int WS_EVENT_TOUCHMOVE = 1107;
constexpr int WS_EVENT_TOUCHCANCEL = 1108;
constexpr int WS_EVENT_RESIZE = 1201;
constexpr int WS_EVENT_DEBUG_TEXT = 1301;
constexpr int WS_EVENT_TEXT_SIZE = 1401;
constexpr int WS_EVENT_GRAPH_COUNT_UPDATE = 1501;

constexpr int BEEP_ID_TOUCH_RECOGNIZED = 1;
constexpr int BEEP_ID_ENTRY_ACCEPTED = 2;
constexpr int BEEP_ID_ENTRY_REJECTED = 3;

constexpr int WS_LAYER_COUNT = 32;
constexpr int WS_MAX_COLORS = 22;

// Fixed part of each variable-length command (header and fields, the text's zero byte included).
constexpr int WS_GRAPH_DATA_FIXED_BYTES = 60;
constexpr int WS_TEXT_FIXED_BYTES = 29;
constexpr int WS_FONT_FIXED_BYTES = 17;
constexpr int WS_MULTICOLORED_TEXT_FIXED_BYTES = 113;
constexpr int WS_SVG_FROM_WEB_FIXED_BYTES = 29;
constexpr int WS_TEXT_SIZE_FIXED_BYTES = 13;

// RGB565 to the wire's 0xRRGGBBAA: each channel in the top of its byte, alpha opaque.
constexpr uint32_t rgb565_to_rgba(uint16_t c)
{
  return ((uint32_t)(c >> 11) << 27) | ((uint32_t)((c >> 5) & 0x3F) << 18) |
         ((uint32_t)(c & 0x1F) << 11) | 0xFF;
}
