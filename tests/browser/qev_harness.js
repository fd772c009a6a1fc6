// Starts a QevApp of its own (free port, own virtual board directory) and a headless Debian
// chromium for the browser tests, and ends them however a test ends. Never downloads a browser.
"use strict";
const assert = require("node:assert");
const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

const BIN = process.env.QEV_BIN_DIR || path.resolve(__dirname, "../../build/bin");
const CONFIG = process.env.QEV_CONFIG || path.resolve(__dirname, "../../config/qevapp.config");
const CHROMIUM = "/usr/bin/chromium";
const SCREENSHOTS = process.env.QEV_SCREENSHOT_DIR || path.join(os.tmpdir(), "qev-screenshots");
// Ends a program when this test process ends, even when it is killed (util-linux).
const SETPRIV = "/usr/bin/setpriv";
const PRLIMIT = "/usr/bin/prlimit";

// A port below the kernel's range for outgoing connections, so that no client socket of this or
// another test (thousands may sit in TIME_WAIT) holds it when QevApp binds; probed on the wildcard
// address as QevApp binds it, from a random start so parallel tests keep apart.
async function freePort() {
  const first = 20000, count = 12000;
  const start = Math.floor(Math.random() * count);
  for (let i = 0; i < count; i++) {
    const port = first + (start + i) % count;
    const bound = await new Promise((resolve) => {
      const server = net.createServer();
      server.once("error", () => resolve(false));
      server.listen(port, () => server.close(() => resolve(true)));
    });
    if (bound) return port;
  }
  throw new Error("no free TCP port from " + first);
}

async function waitFor(condition, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition())
      return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what);
}

// `config` names another configuration file (a bench of its own, say); `prepareBoard`, when
// given, is called with the board directory before the program starts (documents of its own);
// `env` adds to the program's environment. `again`, an app that has ended: the new one runs on its
// board and port, as the same instrument started anew; the board stays until `again` is stopped.
// `descriptors` limits the program's open files (as a service's LimitNOFILE does).
async function startQevApp(config = CONFIG, { prepareBoard, env: extraEnv = {}, again, descriptors } = {}) {
  const port = again ? again.port : await freePort();
  const boardDir = again ? again.boardDir : fs.mkdtempSync(path.join(os.tmpdir(), "qev-board-"));
  if (prepareBoard)
    prepareBoard(boardDir);
  // The fabric the configuration loads is this test's (it ends soon after the test however that
  // ends), as well as QevApp's.
  const env = { ...process.env, QEV_BOARD_DIR: boardDir, PATH: BIN + ":" + process.env.PATH,
    QEV_BOARD_OWNER: String(process.pid), ...extraEnv };
  // A process group of its own: the clock program QevApp starts must end with it, or it goes
  // on writing into the board directory while the test removes it. QevApp itself is killed when
  // this process ends, which a handler here cannot see when the test is killed.
  const command = [path.join(BIN, "QevApp"), "-configfile", config, "-port", String(port)];
  if (descriptors)
    command.unshift(PRLIMIT, "--nofile=" + descriptors + ":" + descriptors, "--");
  if (fs.existsSync(SETPRIV))
    command.unshift(SETPRIV, "--pdeathsig", "KILL", "--");
  const child = spawn(command[0], command.slice(1),
    { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let output = "";
  child.stdout.on("data", (d) => { output += d; });
  child.stderr.on("data", (d) => { output += d; });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const signalGroup = (signal) => { try { process.kill(-child.pid, signal); } catch (e) { } };
  process.on("exit", () => signalGroup("SIGKILL"));
  const app = {
    port, boardDir, child, exited,
    url: "http://127.0.0.1:" + port + "/",
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        signalGroup("SIGTERM");
        const timer = setTimeout(() => signalGroup("SIGKILL"), 5000);
        await exited;
        clearTimeout(timer);
      }
      signalGroup("SIGKILL");
      // The fabric the configuration loaded runs in a session of its own.
      spawnSync(path.join(BIN, "qev_board"), ["stop"], { env, stdio: "ignore" });
      if (!again)
        fs.rmSync(boardDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  try {
    await waitFor(() => output.includes("First display draw."), 60000, "QevApp to start");
  } catch (e) {
    e.message += "\n" + output;
    await app.stop();  // and its board
    throw e;
  }
  return app;
}

// `touch`: its pages take touch input (page.touchscreen).
async function startBrowser({ touch = false } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 720 },
    hasTouch: touch,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// All texts drawn into the page's visible SVG layers.
async function visibleTexts(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll("body > svg:last-of-type text"))
    .map((t) => t.textContent));
}

// A machine shared with other tests and browsers may take tens of seconds to draw an answer.
async function waitForText(page, text, timeoutMs = 60000) {
  await waitFor(async () => (await visibleTexts(page)).includes(text), timeoutMs, "text \"" + text + "\"");
}

// Pictures to look at. `bestEffort`: not a check; a machine too busy to take one in time goes on
// without it.
async function screenshot(page, name, { bestEffort = false } = {}) {
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  const taking = page.screenshot({ path: path.join(SCREENSHOTS, name), ...(bestEffort ? { timeout: 90000 } : {}) });
  return bestEffort ? taking.catch(() => {}) : taking;
}

// A QevApp of its own (`config`, `prepareBoard` as for startQevApp) and a browser (`touch` as
// for startBrowser) for body(app, browser). Whatever the body does, both end afterwards; a failure
// takes a picture of the browser's last page (`failureShot`, a file name) and adds how QevApp
// ended and the end of its output to the error. Returns the app, ended.
async function withAppAndBrowser(body, { config, prepareBoard, touch = false, failureShot } = {}) {
  const app = await startQevApp(config, { prepareBoard });
  let browser;
  try {
    browser = await startBrowser({ touch });
    await body(app, browser);
  } catch (e) {
    const pages = browser ? browser.context.pages() : [];
    if (failureShot && pages.length)
      await screenshot(pages[pages.length - 1], failureShot, { bestEffort: true });
    e.message += "\nQevApp exit status " + app.child.exitCode + ", signal " + app.child.signalCode +
      "\n--- QevApp output (end) ---\n" + app.output().slice(-4000);
    throw e;
  } finally {
    if (browser)
      await browser.close();
    await app.stop();
  }
  return app;
}

// A GET of a path on the program's web server: its status, headers and body (Latin-1 text).
function httpGet(app, where) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port: app.port, path: where, method: "GET" }, (r) => {
      let body = "";
      r.setEncoding("latin1");
      r.on("data", (d) => { body += d; });
      r.on("end", () => resolve({ status: r.statusCode, headers: r.headers, body }));
    });
    request.on("error", reject);
    request.end();
  });
}

// withAppAndBrowser with one page on the program, its start screen shown, for body(app, page):
// `viewport` sizes the page first, and `ready(page)` runs before the body (opening the menu).
async function withApp(body, { viewport, ready, ...options } = {}) {
  return withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    if (viewport)
      await page.setViewportSize(viewport);
    // A loaded machine (other tests, other browsers) may take a minute to bring the page up.
    await page.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Qev App", 120000);
    if (ready)
      await ready(page);
    await body(app, page);
  }, options);
}

// Runs qev_board on the app's virtual board; its output (the command must succeed).
function board(app, ...args) {
  const r = spawnSync(path.join(BIN, "qev_board"), args,
    { env: { ...process.env, QEV_BOARD_DIR: app.boardDir }, encoding: "utf8" });
  assert.strictEqual(r.status, 0, "qev_board " + args.join(" ") + ": " + r.stdout + r.stderr);
  return r.stdout;
}

// Pixels of an RGB565 colour in the frame the virtual monitor shows.
const monitorCount = (app, colour) => Number(board(app, "monitor", "count", String(colour)));

function saveMonitor(app, name) {
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  board(app, "monitor", "save", path.join(SCREENSHOTS, name));
}

// How often `part` occurs in `text` (a message in the program's output, say).
const occurrences = (text, part) => text.split(part).length - 1;

// The control bar of a page: its text while the page watches, null while the page is in charge.
async function controlBar(page) {
  return page.evaluate(() => {
    const bar = document.getElementById("control_bar");
    return bar && bar.style.display !== "none" ? bar.firstChild.textContent : null;
  });
}

// Waits for the page to watch (its bar showing `text`, any text when not given).
async function waitForBar(page, text, timeoutMs = 30000) {
  await waitFor(async () => {
    const shown = await controlBar(page);
    return shown !== null && (text === undefined || shown === text);
  }, timeoutMs, "the control bar" + (text ? " \"" + text + "\"" : ""));
}


// The remote-control tests' bench (tests/control/remote.config) with a SCPI port of its own:
// { port, file, remove() }.
async function scpiConfig() {
  const port = await freePort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-remote-"));
  const file = path.join(dir, "qevapp.config");
  const text = fs.readFileSync(path.join(__dirname, "../control/remote.config"), "utf8");
  fs.writeFileSync(file, text.replace("@SCPI_PORT@", String(port)));
  return { port, file, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// A SCPI client on the raw socket: write(message), query(message) for a line, queryBlock(message)
// for a definite-length block's bytes.
async function scpiClient(port) {
  const socket = net.connect(port, "127.0.0.1");
  await new Promise((resolve, reject) => { socket.once("connect", resolve); socket.once("error", reject); });
  socket.setNoDelay(true);
  let buffer = Buffer.alloc(0);
  const waiting = [];
  const serve = () => {
    while (waiting.length) {
      const w = waiting[0];
      let end = -1, value;
      if (w.block) {
        if (buffer.length < 2)
          return;
        const digits = buffer[1] - 48, start = 2 + digits;
        if (buffer.length < start)
          return;
        const length = Number(buffer.toString("latin1", 2, start));
        if (buffer.length < start + length + 1)
          return;
        value = buffer.subarray(start, start + length);
        end = start + length + 1;
      } else {
        const lf = buffer.indexOf(10);
        if (lf < 0)
          return;
        value = buffer.toString("latin1", 0, lf);
        end = lf + 1;
      }
      buffer = buffer.subarray(end);
      waiting.shift().resolve(value);
    }
  };
  socket.on("data", (d) => { buffer = buffer.length ? Buffer.concat([buffer, d]) : d; serve(); });
  const ask = (m, block) => new Promise((resolve) => { waiting.push({ resolve, block }); socket.write(m + "\n"); });
  return {
    write: (m) => socket.write(m + "\n"),
    query: (m) => ask(m, false),
    queryBlock: (m) => ask(m, true),
    close: () => socket.destroy(),
  };
}

module.exports = { freePort, scpiConfig, scpiClient, startQevApp, startBrowser, withAppAndBrowser, withApp, httpGet,
  visibleTexts, waitForText, waitFor, screenshot, board, monitorCount, saveMonitor, occurrences, controlBar, waitForBar,
  BIN, SCREENSHOTS };
