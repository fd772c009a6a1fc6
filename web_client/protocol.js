// The "lws-qev" web socket protocol as the client reads and writes it: message numbers, the
// fields of each command at their offsets, and the events' bytes. Every message is made of
// little-endian 32-bit words: word 0 the type, word 1 the length in bytes including the header.
// The numbers are checked against the program's table (ws_message_kinds) by
// tests/web/web_protocol_document_test.cpp; web/PROTOCOL.md documents the offsets.

export const WS_COMMAND_RECTANGLE = 101;
export const WS_COMMAND_TRIANGLE = 102;
export const WS_COMMAND_CIRCLE = 103;
export const WS_COMMAND_LINE = 104;
export const WS_COMMAND_GRAPH_DATA = 105;
export const WS_COMMAND_TEXT = 107;
export const WS_COMMAND_FONT = 108;
export const WS_COMMAND_MULTICOLORED_TEXT = 109;
export const WS_COMMAND_SVG_FROM_WEB = 110;
export const WS_COMMAND_WATERFALL = 111;
export const WS_COMMAND_GRAPH_DATA_OLD = 199;
export const WS_COMMAND_SET_CURRENT_LAYER = 201;
export const WS_COMMAND_CLEAR_LAYER = 202;
export const WS_COMMAND_MAKE_LAYER_VISIBLE = 203;
export const WS_COMMAND_MAKE_LAYER_HIDDEN = 204;
export const WS_COMMAND_SET_LAYER_VISIBILITY = 205;
export const WS_COMMAND_COPY_LAYER_TO_LAYER = 206;
export const WS_COMMAND_MOVE_LAYER_TO_LAYER = 207;
export const WS_COMMAND_BEEP = 301;
export const WS_COMMAND_TEXT_SIZE = 401;
export const WS_COMMAND_DOWNLOAD = 501;
export const WS_COMMAND_CONTROL_BAR = 601;

export const WS_EVENT_BUTTON_DOWN = 1101;
export const WS_EVENT_BUTTON_UP = 1102;
export const WS_EVENT_MOUSE_MOVE = 1103;
export const WS_EVENT_WHEEL = 1104;
export const WS_EVENT_TOUCHSTART = 1105;
export const WS_EVENT_TOUCHEND = 1106;
export const WS_EVENT_TOUCHMOVE = 1107;
export const WS_EVENT_TOUCHCANCEL = 1108;
export const WS_EVENT_RESIZE = 1201;
export const WS_EVENT_DEBUG_TEXT = 1301;
export const WS_EVENT_TEXT_SIZE = 1401;
export const WS_EVENT_GRAPH_COUNT_UPDATE = 1501;
export const WS_EVENT_TAKE_CONTROL = 1601;

export const DRAW_TEXT_X_CENTER = 0x01;
export const DRAW_TEXT_X_RIGHT = 0x02;
export const DRAW_TEXT_Y_CENTER = 0x10;
export const DRAW_TEXT_Y_TOP = 0x20;
export const DRAW_TEXT_ROTATE_90_LEFT = 0x100;
export const DRAW_TEXT_ROTATE_90_RIGHT = 0x200;

export const BEEP_ID_TOUCH_RECOGNIZED = 1;
export const BEEP_ID_ENTRY_ACCEPTED = 2;
export const BEEP_ID_ENTRY_REJECTED = 3;

export const LAYER_COUNT = 32;
const MAX_COLORS = 22;

// ---- reading commands ----

// A wire colour 0xRRGGBBAA as CSS.
export function toColor(rgba) {
  rgba = rgba >>> 0;
  const r = (rgba >>> 24) & 0xff,
    g = (rgba >>> 16) & 0xff,
    b = (rgba >>> 8) & 0xff,
    a = rgba & 0xff;
  return "rgba(" + r + "," + g + "," + b + "," + a / 255 + ")";
}

export function bytesToString(bytes) {
  let s = "";
  for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
  return s;
}

const little_endian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// The n columns' min and max values of a graph command, as one array of 2n floats.
function graphColumns(view, n, base) {
  if (little_endian && (view.byteOffset + base) % 4 === 0)
    return new Float32Array(view.buffer, view.byteOffset + base, 2 * n);
  const columns = new Float32Array(2 * n);
  for (let k = 0; k < 2 * n; k++) columns[k] = view.getFloat32(base + 4 * k, true);
  return columns;
}

// A graph command's header. Its columns are read only when drawn (`columns()`): a curve of a
// plot without area is never drawn.
function readGraph(view) {
  const f = (offset) => view.getFloat32(offset, true);
  const graph = {
    rgba: view.getUint32(8, true),
    n: view.getInt32(12, true),
    x_start: f(16),
    x_step: f(20),
    x_at_left: f(24),
    x_at_right: f(28),
    y_at_bottom: f(32),
    y_at_top: f(36),
    x_offset: f(40),
    y_offset: f(44),
    width: f(48),
    height: f(52),
  };
  graph.columns = () => graphColumns(view, graph.n, 60);
  return graph;
}

// A command's fields by name, read at their offsets; `unknown` for a type this client does not
// know.
export function readCommand(buffer) {
  const view = new DataView(buffer);
  const bytes = new Uint8Array(buffer);
  const type = view.getInt32(0, true);
  const int = (offset) => view.getInt32(offset, true);
  const float = (offset) => view.getFloat32(offset, true);
  const color = (offset) => toColor(view.getUint32(offset, true));
  const text = (offset, len) => bytesToString(bytes.subarray(offset, offset + len));
  switch (type) {
    case WS_COMMAND_RECTANGLE:
      return { type, color: color(8), x1: float(12), y1: float(16), x2: float(20), y2: float(24) };
    case WS_COMMAND_TRIANGLE: {
      const points = [];
      for (let i = 0; i < 3; i++) points.push([float(12 + 8 * i), float(16 + 8 * i)]);
      return { type, color: color(8), points };
    }
    case WS_COMMAND_CIRCLE:
      return { type, color: color(8), x: float(12), y: float(16), r: float(20) };
    case WS_COMMAND_LINE:
      return {
        type,
        color: color(8),
        width: float(12),
        x1: float(16),
        y1: float(20),
        x2: float(24),
        y2: float(28),
      };
    case WS_COMMAND_WATERFALL: {
      const width = int(12),
        n = int(36);
      return {
        type,
        id: int(8),
        width,
        height: int(16),
        x: float(20),
        y: float(24),
        scroll: int(28),
        first_row: int(32),
        n,
        graph_count: int(40),
        levels: () => bytes.subarray(44, 44 + width * n),
      };
    }
    case WS_COMMAND_GRAPH_DATA:
    case WS_COMMAND_GRAPH_DATA_OLD:
      // The graph count first: it is acknowledged even when the curve cannot be drawn.
      return { type, graph_count: int(56), graph: () => readGraph(view) };
    case WS_COMMAND_TEXT:
      return {
        type,
        color: color(8),
        flags: int(12),
        x: float(16),
        y: float(20),
        text: text(28, int(24)),
      };
    case WS_COMMAND_MULTICOLORED_TEXT: {
      const colors = [];
      for (let i = 0; i < MAX_COLORS; i++) colors.push(color(8 + 4 * i));
      const len = int(108);
      return {
        type,
        colors,
        flags: int(96),
        x: float(100),
        y: float(104),
        bytes: bytes.subarray(112, 112 + len),
      };
    }
    case WS_COMMAND_SVG_FROM_WEB:
      return {
        type,
        x: float(8),
        y: float(12),
        width: float(16),
        height: float(20),
        path: text(28, int(24)),
      };
    case WS_COMMAND_FONT:
      return { type, size: int(8), name: text(16, int(12)) };
    case WS_COMMAND_TEXT_SIZE:
    case WS_COMMAND_DOWNLOAD:
      return { type, text: text(12, int(8)) };
    case WS_COMMAND_CONTROL_BAR:
      return {
        type,
        state: int(8),
        width: int(12),
        height: int(16),
        text: text(24, int(20)),
      };
    case WS_COMMAND_SET_CURRENT_LAYER:
    case WS_COMMAND_CLEAR_LAYER:
    case WS_COMMAND_MAKE_LAYER_VISIBLE:
    case WS_COMMAND_MAKE_LAYER_HIDDEN:
      return { type, layer: int(8) };
    case WS_COMMAND_SET_LAYER_VISIBILITY:
      return { type, mask: view.getUint32(8, true) };
    case WS_COMMAND_COPY_LAYER_TO_LAYER:
    case WS_COMMAND_MOVE_LAYER_TO_LAYER:
      return { type, from: int(8), to: int(12) };
    case WS_COMMAND_BEEP:
      return { type, id: int(8) };
    default:
      return { type, unknown: true };
  }
}

// ---- writing events ----

function header(type, length) {
  const buffer = new ArrayBuffer(length);
  const view = new DataView(buffer);
  view.setInt32(0, type, true);
  view.setInt32(4, length, true);
  return [buffer, view];
}

// An event of 32-bit integers after its header.
export function wordsEvent(type, values) {
  const [buffer, view] = header(type, 8 + 4 * values.length);
  values.forEach((v, i) => view.setInt32(8 + 4 * i, v | 0, true));
  return buffer;
}

// An event of floats after its header.
export function floatsEvent(type, values) {
  const [buffer, view] = header(type, 8 + 4 * values.length);
  values.forEach((v, i) => view.setFloat32(8 + 4 * i, v, true));
  return buffer;
}
