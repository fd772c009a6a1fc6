// A web-socket client without a browser: opens the program's "lws-qev" socket as the page does
// (web/PROTOCOL.md), reports a drawing area, acknowledges every graph command at once and draws
// nothing. What it receives is what the program alone can deliver.
"use strict";
const crypto = require("node:crypto");
const net = require("node:net");

const GRAPH_DATA = 105, MOVE_LAYER = 207, TEXT_SIZE = 401;
const RESIZE = 1201, TEXT_SIZE_ANSWER = 1401, GRAPH_COUNT = 1501;

// A masked binary frame of little-endian words (a client's frames are masked; events are small).
function frame(words) {
  const payload = Buffer.alloc(4 * words.length);
  words.forEach((w, i) => (Number.isInteger(w) ? payload.writeInt32LE(w, 4 * i) : payload.writeFloatLE(w, 4 * i)));
  const mask = crypto.randomBytes(4);
  for (let i = 0; i < payload.length; i++)
    payload[i] ^= mask[i % 4];
  return Buffer.concat([Buffer.from([0x82, 0x80 | payload.length]), mask, payload]);
}

// A masked control frame (a pong answering a ping carries the ping's payload).
function controlFrame(opcode, payload) {
  const mask = crypto.randomBytes(4);
  const body = Buffer.from(payload.map((b, i) => b ^ mask[i % 4]));
  return Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | body.length]), mask, body]);
}

// The first web-socket frame in `buffer`: null until it is whole, else its flags, its mask (null
// when unmasked), its payload (still masked) and its size in bytes.
function nextFrame(buffer) {
  if (buffer.length < 2)
    return null;
  let length = buffer[1] & 0x7F, at = 2;
  if (length === 126) {
    if (buffer.length < 4)
      return null;
    length = buffer.readUInt16BE(2);
    at = 4;
  } else if (length === 127) {
    if (buffer.length < 10)
      return null;
    length = Number(buffer.readBigUInt64BE(2));
    at = 10;
  }
  const mask = buffer[1] & 0x80 ? buffer.subarray(at, at + 4) : null;
  if (mask)
    at += 4;
  if (buffer.length < at + length)
    return null;
  return { fin: (buffer[0] & 0x80) !== 0, opcode: buffer[0] & 0x0F, mask,
    payload: buffer.subarray(at, at + length), size: at + length };
}

// Resolves once the socket is upgraded. counts: screens (frames ending with "move layer"),
// graph commands, those whose columns differ from the last ones of the same curve (same place
// and colour: a curve with a new result; the noise moves every result), acknowledgements, bytes
// of messages.
function openRawClient(port, { width = 1920, height = 1080 } = {}) {
  const counts = { screens: 0, graphs: 0, fresh: 0, acks: 0, bytes: 0, messages: 0, closed: false };
  const lastColumns = new Map();
  const socket = net.connect(port, "127.0.0.1");
  socket.setNoDelay(true);
  let buffer = Buffer.alloc(0), upgraded = false, parts = [], lastCount = 0;
  const send = (words) => {
    if (!counts.closed)
      socket.write(frame(words));
  };
  // The page repeats its last count once a second.
  const repeat = setInterval(() => upgraded && send([GRAPH_COUNT, 12, lastCount]), 1000);

  const message = (data) => {
    counts.bytes += data.length;
    counts.messages++;
    // A message may carry several commands: walk them by their lengths (padded to words).
    for (let at = 0; at + 8 <= data.length;) {
      const type = data.readInt32LE(at), length = data.readInt32LE(at + 4);
      if (type === GRAPH_DATA) {
        counts.graphs++;
        const curve = data.readUInt32LE(at + 8) + ":" + data.readFloatLE(at + 40) + ":" + data.readFloatLE(at + 44);
        const columns = data.subarray(at + 60, at + length);
        const last = lastColumns.get(curve);
        if (!last || !last.equals(columns))
          counts.fresh++;
        lastColumns.set(curve, Buffer.from(columns));
        lastCount = data.readInt32LE(at + 56);
        send([GRAPH_COUNT, 12, lastCount]);
        counts.acks++;
      } else if (type === MOVE_LAYER) {
        counts.screens++;
      } else if (type === TEXT_SIZE) {
        const len = data.readInt32LE(at + 8);
        send([TEXT_SIZE_ANSWER, 16, len * 10.5, 20.5]);
      }
      if (length < 8)
        break;
      at += (length + 3) & ~3;
    }
  };

  return new Promise((resolve, reject) => {
    const key = crypto.randomBytes(16).toString("base64");
    socket.on("connect", () => socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
      "\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: lws-qev\r\n\r\n"));
    socket.on("error", reject);
    socket.on("close", () => {
      counts.closed = true;
      clearInterval(repeat);
    });
    socket.on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const head = buffer.indexOf("\r\n\r\n");
        if (head < 0)
          return;
        const status = buffer.subarray(0, head).toString("latin1");
        if (!/^HTTP\/1\.1 101/.test(status))
          return reject(new Error("no upgrade: " + status));
        upgraded = true;
        buffer = buffer.subarray(head + 4);
        // As the page: the drawing area 200 ms after the socket opened.
        setTimeout(() => send([RESIZE, 16, width, height]), 200);
        resolve({ counts, close: () => { clearInterval(repeat); socket.destroy(); } });
      }
      for (;;) {
        const f = nextFrame(buffer);
        if (!f)
          return;
        buffer = buffer.subarray(f.size);
        if (f.opcode === 8) {
          socket.destroy();
          return;
        }
        // The server pings a quiet connection now and then and drops it without an answer.
        if (f.opcode === 9) {
          const payload = f.mask ? Buffer.from(f.payload.map((b, i) => b ^ f.mask[i % 4])) : f.payload;
          if (!counts.closed)
            socket.write(controlFrame(10, payload));
          continue;
        }
        if (f.opcode === 2 || f.opcode === 0) {
          parts.push(f.payload);
          if (f.fin) {
            message(parts.length === 1 ? parts[0] : Buffer.concat(parts));
            parts = [];
          }
        }
      }
    });
  });
}

// Screens per second the client received over `seconds`, bytes per screen, and QevApp's CPU per
// screen (from /proc, the fabric simulator not counted); "new screens" count the curves that
// came with a new result, in screens' worth of curves (curves_per_screen each).
async function measureRawClient(app, client, seconds, cpuSeconds, curves_per_screen = 16) {
  const c0 = { ...client.counts }, cpu0 = cpuSeconds(app.child.pid), t0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const c1 = { ...client.counts }, cpu = cpuSeconds(app.child.pid) - cpu0;
  const dt = (Date.now() - t0) / 1000, screens = c1.screens - c0.screens;
  const fresh = (c1.fresh - c0.fresh) / curves_per_screen;
  return {
    screens_per_s: (screens / dt).toFixed(1),
    new_screens_per_s: (fresh / dt).toFixed(1),
    qevapp_cpu_ms_per_new_screen: fresh ? (cpu * 1000 / fresh).toFixed(2) : "-",
    graphs_per_s: ((c1.graphs - c0.graphs) / dt).toFixed(1),
    bytes_per_screen: screens ? Math.round((c1.bytes - c0.bytes) / screens) : 0,
    qevapp_cpu_cores: (cpu / dt).toFixed(2),
    qevapp_cpu_ms_per_screen: screens ? (cpu * 1000 / screens).toFixed(2) : "-",
    socket_closed: c1.closed,
  };
}

module.exports = { openRawClient, measureRawClient, nextFrame };
