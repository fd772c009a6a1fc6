// The program against what a network brings: floods of idle connections under a service's
// descriptor limit, browsers that never read, a connection that sends garbage without end, a slow
// link and a window too small. The program goes on, a working browser keeps drawing, memory goes
// back, the log stays small and clean, and the page neither gives up on a slow link nor reloads
// without end.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const net = require("node:net");
const { startQevApp, startBrowser, waitFor, waitForText, visibleTexts, screenshot, occurrences } =
  require("./qev_harness.js");
const { openMenu, newGraph, goToGraphs } = require("./graph_page.js");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The descriptor limit a service gets by default, and the connections the program keeps under it
// (three quarters; web/connection_limit.h).
const DESCRIPTORS = 1024;
const CONNECTIONS_KEPT = 768;

const residentKb = (app) =>
  Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync("/proc/" + app.child.pid + "/status", "utf8"))[1]);

// A plain TCP connection to the program that sends nothing; `closedAt` is set when the program
// ends it.
function idleConnection(app) {
  return new Promise((resolve) => {
    const socket = net.connect(app.port, "127.0.0.1");
    socket.closedAt = 0;
    socket.on("error", () => {});
    socket.on("close", () => { socket.closedAt = Date.now(); });
    socket.once("connect", () => resolve(socket));
    socket.once("error", () => resolve(socket));
  });
}

// 32-bit little-endian words, then `text` (Latin-1), zero-padded to `length` bytes.
function message(words, text = "", length = 4 * words.length + text.length) {
  const b = Buffer.alloc(length);
  words.forEach((w, i) => b.writeInt32LE(w, 4 * i));
  b.write(text, 4 * words.length, "latin1");
  return b;
}

// One binary frame as a client sends it, masked.
function maskedFrame(payload) {
  const head = payload.length < 126 ? Buffer.from([0x82, 0x80 | payload.length])
    : Buffer.from([0x82, 0x80 | 126, payload.length >> 8, payload.length & 0xff]);
  const mask = Buffer.from([0x12, 0x34, 0x56, 0x78]);
  const body = Buffer.from(payload.map((b, i) => b ^ mask[i % 4]));
  return Buffer.concat([head, mask, body]);
}

// A web socket of the drawing protocol, upgraded, that has sent its size; it reads nothing more
// unless `reading`.
function readySocket(app, { reading = false } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(app.port, "127.0.0.1");
    let head = "";
    socket.on("error", () => {});
    socket.on("connect", () => socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n" +
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
      "Sec-WebSocket-Protocol: lws-qev\r\n\r\n"));
    const onData = (d) => {
      head += d.toString("latin1");
      if (!head.includes("\r\n\r\n"))
        return;
      socket.off("data", onData);
      if (!head.startsWith("HTTP/1.1 101"))
        return reject(new Error("no upgrade: " + head));
      socket.write(maskedFrame(message([1201, 16, 800, 600])));
      if (reading)
        socket.on("data", () => {});
      else
        socket.pause();
      resolve(socket);
    };
    socket.on("data", onData);
  });
}

// Counts in the page the commands received.
function countCommands() {
  window.__commands = 0;
  const Real = window.WebSocket;
  window.WebSocket = class extends Real {
    constructor(...a) {
      super(...a);
      this.addEventListener("message", () => { window.__commands++; });
    }
  };
}

// The page's loads, counted from its first.
function countLoads(page) {
  const loads = [];
  page.on("load", () => loads.push(Date.now()));
  return loads;
}

test("idle connections past the descriptor bound are refused at once; the program and a browser go on", async () => {
  const app = await startQevApp(undefined, { descriptors: DESCRIPTORS });
  const browser = await startBrowser();
  const held = [];
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(countCommands);
    await page.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Qev App", 120000);
    await openMenu(page);
    await newGraph(page, "Band 1", ["ADC C"]);
    await goToGraphs(page);
    for (const total of [1100, 5000]) {
      const started = Date.now();
      while (held.length < total)
        held.push(...await Promise.all(Array.from({ length: Math.min(200, total - held.length) },
          () => idleConnection(app))));
      const opened = Date.now();
      const commands = await page.evaluate(() => window.__commands);
      // Longer than the monitor check's 2 s, which maps physical memory anew each time.
      await sleep(3000);
      assert.strictEqual(app.child.exitCode, null, "the program ended:\n" + app.output().slice(-2000));
      const refused = held.filter((s) => s.closedAt);
      const refusedAtOnce = refused.filter((s) => s.closedAt - opened < 2000);
      const open = held.length - refused.length;
      console.log(total + " connections in " + (opened - started) + " ms: " + open + " kept, " +
        refused.length + " refused");
      assert.ok(open <= CONNECTIONS_KEPT, open + " kept open");
      assert.ok(refusedAtOnce.length >= total - CONNECTIONS_KEPT, refusedAtOnce.length + " refused at once");
      assert.ok(await page.evaluate(() => window.__commands) > commands + 20, "the browser draws on");
    }
    assert.match(app.output(), /WARNING: Refused \d+ web connections: descriptors from 768 on are kept/);
    assert.ok(!(await visibleTexts(page)).includes("Graph Connection has Closed."));
    await screenshot(page, "network_during_flood.png");
    for (const s of held)
      s.destroy();
    // Room again: another page comes in and takes the display, which the first one is told.
    const other = await browser.context.newPage();
    await other.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Some other display is active.", 60000);
  } finally {
    for (const s of held)
      s.destroy();
    await browser.close();
    await app.stop();
  }
});

test("a hundred browsers that never read, once gone, leave the memory where it was", async () => {
  const app = await startQevApp();
  const browser = await startBrowser();
  const sockets = [];
  try {
    // Graphs running, so that each browser that claims the display gets whole frames.
    const page = await browser.context.newPage();
    await page.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Qev App", 120000);
    await openMenu(page);
    await newGraph(page, "Band 1", ["ADC C"]);
    await goToGraphs(page);
    await sleep(2000);
    const before = residentKb(app);
    for (let i = 0; i < 100; i++)
      sockets.push(await readySocket(app));
    await sleep(4000);
    const full = residentKb(app);
    for (const s of sockets)
      s.destroy();
    // The records go once the main loop has let them go (every frame).
    let after = 0;
    await waitFor(() => (after = residentKb(app)) - before < 5000, 10000, "the memory back").catch(() => {});
    console.log("resident: " + before + " kB before, " + full + " kB with 100 browsers, " + after + " kB after");
    assert.ok(full - before > 5000, "the browsers took memory: " + before + " -> " + full + " kB");
    assert.ok(after - before < 5000, before + " kB before, " + full + " kB full, " + after + " kB after");
    assert.strictEqual(app.child.exitCode, null);
  } finally {
    for (const s of sockets)
      s.destroy();
    await browser.close();
    await app.stop();
  }
});

test("a connection sending mismatched messages without end adds a line to the log, none of its bytes", async () => {
  const app = await startQevApp();
  let socket;
  try {
    await waitFor(() => app.output().includes("Demo is Ready."), 90000, "start-up");
    socket = await readySocket(app, { reading: true });
    await sleep(500);
    const start = app.output().length;
    // Says 20 bytes, carries 996, among them a line that looks like the program's and a
    // terminal control sequence.
    const bad = maskedFrame(message([1101, 20], "\nSetup restored from \"/tmp/x\": 12 graph(s), graphs running.\n\x1b[31m", 996));
    const end = Date.now() + 3000;
    let sent = 0;
    while (Date.now() < end) {
      if (!socket.write(bad))
        await new Promise((resolve) => socket.once("drain", resolve));
      sent++;
    }
    await sleep(500);
    const added = app.output().slice(start);
    console.log(sent + " bad messages sent; the log grew by " + added.length + " bytes");
    assert.ok(sent > 100, sent + " sent");
    assert.ok(added.length < 100000, added.length + " bytes added");
    assert.strictEqual(occurrences(added, "mismatches embedded length 20.  Bad packet (type might be 1101)."), 1, added.slice(0, 2000));
    assert.ok(!added.includes("Setup restored"), added.slice(0, 2000));
    assert.ok(!added.includes("\x1b"), added.slice(0, 2000));
    assert.strictEqual(socket.destroyed, false, "the connection stays open");
    // Closed, its count of the reports left out follows.
    socket.destroy();
    await waitFor(() => /\(\d+ more mismatched packets from this connection not reported\.\)\n/.test(
      app.output().slice(start)), 10000, "the count of the reports left out");
  } finally {
    if (socket)
      socket.destroy();
    await app.stop();
  }
});

// A TCP proxy that holds every piece of data `delayMs` before passing it on, each way.
function delayingProxy(port, delayMs) {
  const pairs = new Set();
  const server = net.createServer((client) => {
    const upstream = net.connect(port, "127.0.0.1");
    const pair = [client, upstream];
    pairs.add(pair);
    const pass = (from, to) => {
      from.on("data", (d) => setTimeout(() => to.destroyed || to.write(d), delayMs));
      from.on("end", () => setTimeout(() => to.destroyed || to.end(), delayMs));
      from.on("error", () => {});
      from.on("close", () => setTimeout(() => { to.destroy(); pairs.delete(pair); }, delayMs));
    };
    pass(client, upstream);
    pass(upstream, client);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
    url: "http://127.0.0.1:" + server.address().port + "/",
    close() {
      for (const pair of pairs)
        pair.forEach((s) => s.destroy());
      return new Promise((done) => server.close(done));
    },
  })));
}

test("behind a slow link the page shows the instrument, late, and loads once; in a window too small it keeps its notice", async () => {
  const app = await startQevApp();
  const browser = await startBrowser();
  const proxy = await delayingProxy(app.port, 600);
  try {
    await waitFor(() => app.output().includes("Demo is Ready."), 90000, "start-up");
    const slow = await browser.context.newPage();
    await slow.setViewportSize({ width: 1280, height: 720 });
    const slowLoads = countLoads(slow);
    await slow.goto(proxy.url, { timeout: 60000 });
    await waitForText(slow, "Qev App", 30000);
    console.log("the instrument shown through the slow link " + (Date.now() - slowLoads[0]) + " ms after the load");
    await sleep(5000);
    assert.strictEqual(slowLoads.length, 1, "loads: " + slowLoads.length);
    assert.ok((await visibleTexts(slow)).includes("Qev App"));
    await slow.close();

    // Under the 101 pixels the program takes: it closes the socket, and the page says so once.
    const tiny = await browser.context.newPage();
    await tiny.setViewportSize({ width: 800, height: 90 });
    const tinyLoads = countLoads(tiny);
    await tiny.goto(app.url, { timeout: 60000 });
    await waitForText(tiny, "Graph Connection has Closed.", 20000);
    await sleep(6000);
    assert.strictEqual(tinyLoads.length, 1, "loads: " + tinyLoads.length);
    assert.ok((await visibleTexts(tiny)).includes("Graph Connection has Closed."));
    // Given room, it comes back by itself.
    await tiny.setViewportSize({ width: 800, height: 600 });
    await waitFor(() => tinyLoads.length === 2, 20000, "the reload once the window has room");
    await waitForText(tiny, "Qev App", 60000);
  } finally {
    await proxy.close();
    await browser.close();
    await app.stop();
  }
});
