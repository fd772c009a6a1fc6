// Starts a QevApp of its own (free port, own virtual board directory) and a headless Debian
// chromium for the browser tests. Never downloads a browser.
"use strict";
const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

const BIN = process.env.QEV_BIN_DIR || path.resolve(__dirname, "../../build/bin");
const CONFIG = process.env.QEV_CONFIG || path.resolve(__dirname, "../../config/qevapp.config");
const CHROMIUM = "/usr/bin/chromium";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const port = server.address().port;
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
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
// given, is called with the board directory before the program starts (documents of its own).
async function startQevApp(config = CONFIG, { prepareBoard } = {}) {
  const port = await freePort();
  const boardDir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-board-"));
  if (prepareBoard)
    prepareBoard(boardDir);
  const env = { ...process.env, QEV_BOARD_DIR: boardDir, PATH: BIN + ":" + process.env.PATH };
  // A process group of its own: the clock program QevApp starts must end with it, or it goes
  // on writing into the board directory while the test removes it.
  const child = spawn(path.join(BIN, "QevApp"), ["-configfile", config, "-port", String(port)],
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
      fs.rmSync(boardDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  await waitFor(() => output.includes("First display draw."), 60000, "QevApp to start\n" + output);
  return app;
}

async function startBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 720 },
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

async function waitForText(page, text, timeoutMs = 20000) {
  await waitFor(async () => (await visibleTexts(page)).includes(text), timeoutMs, "text \"" + text + "\"");
}

module.exports = { startQevApp, startBrowser, visibleTexts, waitForText, waitFor, BIN };
