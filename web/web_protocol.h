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
constexpr int WS_COMMAND_WATERFALL = 111;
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
constexpr int WS_COMMAND_DOWNLOAD = 501;
constexpr int WS_COMMAND_CONTROL_BAR = 601;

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
constexpr int WS_EVENT_TAKE_CONTROL = 1601;

constexpr int BEEP_ID_TOUCH_RECOGNIZED = 1;
constexpr int BEEP_ID_ENTRY_ACCEPTED = 2;
constexpr int BEEP_ID_ENTRY_REJECTED = 3;

constexpr int WS_LAYER_COUNT = 32;
// A browser's drawing area: each side from 101 to 19999 pixels, or the connection is closed.
constexpr int WS_SIZE_MIN = 101;
constexpr int WS_SIZE_MAX = 19999;
constexpr bool ws_size_allowed(int32_t width, int32_t height)
{
  return width >= WS_SIZE_MIN && width <= WS_SIZE_MAX && height >= WS_SIZE_MIN &&
         height <= WS_SIZE_MAX;
}
constexpr int WS_MAX_COLORS = 22;

// Fixed part of each variable-length command (header and fields, the text's zero byte included).
constexpr int WS_GRAPH_DATA_FIXED_BYTES = 60;
constexpr int WS_TEXT_FIXED_BYTES = 29;
constexpr int WS_FONT_FIXED_BYTES = 17;
constexpr int WS_MULTICOLORED_TEXT_FIXED_BYTES = 113;
constexpr int WS_SVG_FROM_WEB_FIXED_BYTES = 29;
constexpr int WS_TEXT_SIZE_FIXED_BYTES = 13;
constexpr int WS_DOWNLOAD_FIXED_BYTES = 13;
constexpr int WS_WATERFALL_FIXED_BYTES = 44;
constexpr int WS_CONTROL_BAR_FIXED_BYTES = 25;

// The states of WS_COMMAND_CONTROL_BAR: this browser is in charge (no bar), it watches another
// browser, the instrument's monitor, or a script holding the lock.
constexpr int32_t WS_BAR_IN_CHARGE = 0;
constexpr int32_t WS_BAR_WATCHING_BROWSER = 1;
constexpr int32_t WS_BAR_WATCHING_MONITOR = 2;
constexpr int32_t WS_BAR_REMOTE_CONTROL = 3;
// It may only watch until it logs in with the control password.
constexpr int32_t WS_BAR_LOG_IN = 4;
// WS_COMMAND_WATERFALL's scroll field: the picture starts again, blank, before the rows.
constexpr int32_t WS_WATERFALL_NEW_PICTURE = -1;

// RGB565 to the wire's 0xRRGGBBAA: each channel in the top of its byte, alpha opaque.
constexpr uint32_t rgb565_to_rgba(uint16_t c)
{
  return ((uint32_t)(c >> 11) << 27) | ((uint32_t)((c >> 5) & 0x3F) << 18) |
         ((uint32_t)(c & 0x1F) << 11) | 0xFF;
}

// Every message: name, type, direction and length. A variable message gives its fixed part
// (header, fields and a text's zero byte) and what follows it. web/PROTOCOL.md and the client
// script are checked against this table by the tests.
enum ws_length_kind
{
  WS_LENGTH_FIXED,        // always fixed_bytes
  WS_LENGTH_TEXT,         // fixed_bytes + the text's length
  WS_LENGTH_ITEMS,        // fixed_bytes + item_bytes per column or touch
  WS_LENGTH_PADDED_TEXT,  // fixed_bytes + the text padded to whole words
  WS_LENGTH_ROWS,         // fixed_bytes + one byte per pixel of the rows carried
};

struct ws_message_kind
{
  const char* name;
  int32_t type;
  bool command;  // server to browser; otherwise an event, browser to server
  int32_t fixed_bytes;
  ws_length_kind length_kind;
  int32_t item_bytes;
};

inline constexpr ws_message_kind ws_message_kinds[] = {
    {"WS_COMMAND_RECTANGLE", WS_COMMAND_RECTANGLE, true, 28, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_TRIANGLE", WS_COMMAND_TRIANGLE, true, 36, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_CIRCLE", WS_COMMAND_CIRCLE, true, 24, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_LINE", WS_COMMAND_LINE, true, 32, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_GRAPH_DATA", WS_COMMAND_GRAPH_DATA, true, WS_GRAPH_DATA_FIXED_BYTES,
     WS_LENGTH_ITEMS, 8},
    {"WS_COMMAND_TEXT", WS_COMMAND_TEXT, true, WS_TEXT_FIXED_BYTES, WS_LENGTH_TEXT, 0},
    {"WS_COMMAND_FONT", WS_COMMAND_FONT, true, WS_FONT_FIXED_BYTES, WS_LENGTH_TEXT, 0},
    {"WS_COMMAND_MULTICOLORED_TEXT", WS_COMMAND_MULTICOLORED_TEXT, true,
     WS_MULTICOLORED_TEXT_FIXED_BYTES, WS_LENGTH_TEXT, 0},
    {"WS_COMMAND_SVG_FROM_WEB", WS_COMMAND_SVG_FROM_WEB, true, WS_SVG_FROM_WEB_FIXED_BYTES,
     WS_LENGTH_TEXT, 0},
    {"WS_COMMAND_WATERFALL", WS_COMMAND_WATERFALL, true, WS_WATERFALL_FIXED_BYTES, WS_LENGTH_ROWS,
     1},
    {"WS_COMMAND_GRAPH_DATA_OLD", WS_COMMAND_GRAPH_DATA_OLD, true, WS_GRAPH_DATA_FIXED_BYTES,
     WS_LENGTH_ITEMS, 8},
    {"WS_COMMAND_SET_CURRENT_LAYER", WS_COMMAND_SET_CURRENT_LAYER, true, 12, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_CLEAR_LAYER", WS_COMMAND_CLEAR_LAYER, true, 12, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_MAKE_LAYER_VISIBLE", WS_COMMAND_MAKE_LAYER_VISIBLE, true, 12, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_MAKE_LAYER_HIDDEN", WS_COMMAND_MAKE_LAYER_HIDDEN, true, 12, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_SET_LAYER_VISIBILITY", WS_COMMAND_SET_LAYER_VISIBILITY, true, 12, WS_LENGTH_FIXED,
     0},
    {"WS_COMMAND_COPY_LAYER_TO_LAYER", WS_COMMAND_COPY_LAYER_TO_LAYER, true, 16, WS_LENGTH_FIXED,
     0},
    {"WS_COMMAND_MOVE_LAYER_TO_LAYER", WS_COMMAND_MOVE_LAYER_TO_LAYER, true, 16, WS_LENGTH_FIXED,
     0},
    {"WS_COMMAND_BEEP", WS_COMMAND_BEEP, true, 12, WS_LENGTH_FIXED, 0},
    {"WS_COMMAND_TEXT_SIZE", WS_COMMAND_TEXT_SIZE, true, WS_TEXT_SIZE_FIXED_BYTES, WS_LENGTH_TEXT,
     0},
    {"WS_COMMAND_DOWNLOAD", WS_COMMAND_DOWNLOAD, true, WS_DOWNLOAD_FIXED_BYTES, WS_LENGTH_TEXT, 0},
    {"WS_COMMAND_CONTROL_BAR", WS_COMMAND_CONTROL_BAR, true, WS_CONTROL_BAR_FIXED_BYTES,
     WS_LENGTH_TEXT, 0},
    {"WS_EVENT_BUTTON_DOWN", WS_EVENT_BUTTON_DOWN, false, 20, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_BUTTON_UP", WS_EVENT_BUTTON_UP, false, 20, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_MOUSE_MOVE", WS_EVENT_MOUSE_MOVE, false, 16, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_WHEEL", WS_EVENT_WHEEL, false, 20, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_TOUCHSTART", WS_EVENT_TOUCHSTART, false, 12, WS_LENGTH_ITEMS, 8},
    {"WS_EVENT_TOUCHEND", WS_EVENT_TOUCHEND, false, 12, WS_LENGTH_ITEMS, 8},
    {"WS_EVENT_TOUCHMOVE", WS_EVENT_TOUCHMOVE, false, 12, WS_LENGTH_ITEMS, 8},
    {"WS_EVENT_TOUCHCANCEL", WS_EVENT_TOUCHCANCEL, false, 12, WS_LENGTH_ITEMS, 8},
    {"WS_EVENT_RESIZE", WS_EVENT_RESIZE, false, 16, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_DEBUG_TEXT", WS_EVENT_DEBUG_TEXT, false, 8, WS_LENGTH_PADDED_TEXT, 0},
    {"WS_EVENT_TEXT_SIZE", WS_EVENT_TEXT_SIZE, false, 16, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_GRAPH_COUNT_UPDATE", WS_EVENT_GRAPH_COUNT_UPDATE, false, 12, WS_LENGTH_FIXED, 0},
    {"WS_EVENT_TAKE_CONTROL", WS_EVENT_TAKE_CONTROL, false, 8, WS_LENGTH_FIXED, 0},
};
