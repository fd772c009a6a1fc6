// Frame rate and bytes on the wire with four graphs of four curves at 1920 x 1080 in headless
// chromium, and QevApp's CPU (the fabric simulator is a process of its own and not counted).
// Run by hand after building: node bench/web/graph_frame_rate.js [seconds] [one|plain]
// ("one": only the first measurement; "plain": only the one without the test driver).
// QEV_CLIENT_SCRIPT=file serves that client script to the driven browser instead.
// Prints frames per second received and acknowledged, bytes per frame and CPU: with one browser
// driven by the test driver; with the same browser drawing nothing (what the program and the
// simulator deliver to it); while a second browser opens and closes the page again and again
// (each visitor takes the display while it is there, as a new browser does) and after; then with
// a chromium that runs without the test driver, which costs about as much CPU as the browser's
// own work, alone and while a second one comes and goes.
"use strict";
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const { spawn } = require("node:child_process");
const path = require("node:path");
const h = require(path.join(__dirname, "../../tests/browser/qev_harness.js"));
const g = require(path.join(__dirname, "../../tests/browser/graph_page.js"));
const { nextFrame } = require(path.join(__dirname, "raw_socket_client.js"));

const SECONDS = Number(process.argv[2] || 20);
const TICKS = 100;  // clock ticks per second of /proc/PID/stat

function cpuSeconds(pid) {
  const fields = fs.readFileSync("/proc/" + pid + "/stat", "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS;
}

// CPU seconds of this script's descendants (chromium's processes), QevApp's own tree left out.
function browserCpuSeconds(appPid) {
  const parents = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(name))
      continue;
    try {
      const fields = fs.readFileSync("/proc/" + name + "/stat", "utf8").split(") ")[1].split(" ");
      parents.set(Number(name), { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / TICKS });
    } catch (e) {
      // the process ended meanwhile
    }
  }
  let total = 0;
  for (const [pid, p] of parents) {
    let ancestor = pid, mine = false;
    while (ancestor > 1 && parents.has(ancestor)) {
      if (ancestor === appPid)
        break;
      if (ancestor === process.pid && pid !== process.pid) {
        mine = true;
        break;
      }
      ancestor = parents.get(ancestor).ppid;
    }
    if (mine)
      total += p.cpu;
  }
  return total;
}

// Counts, in the page, the frames (the overlay layer moved into view), the graph commands
// acknowledged and the bytes received.
function countWire() {
  const counts = { frames: 0, acks: 0, bytes: 0, messages: 0 };
  window.__wire = counts;
  const Real = window.WebSocket;
  window.WebSocket = class extends Real {
    constructor(...a) {
      super(...a);
      this.addEventListener("message", (e) => {
        if (!(e.data instanceof ArrayBuffer) && !(e.data instanceof Blob))
          return;
        const count = (buffer) => {
          counts.bytes += buffer.byteLength;
          counts.messages++;
          const v = new DataView(buffer);
          // Messages may carry several commands: walk them by their lengths.
          for (let at = 0; at + 8 <= buffer.byteLength;) {
            const type = v.getInt32(at, true), length = v.getInt32(at + 4, true);
            if (type === 207)
              counts.frames++;
            if (length < 8)
              break;
            at += length;
          }
        };
        if (e.data instanceof ArrayBuffer)
          count(e.data);
      });
    }
    // With window.__wireOnly set the page draws nothing and only acknowledges the graph counts:
    // what the program and the simulator deliver when the browser's drawing costs nothing.
    set onmessage(handler) {
      this.__handler = handler;
      if (this.__hooked)
        return;
      this.__hooked = true;
      this.addEventListener("message", (e) => {
        if (!window.__wireOnly)
          return this.__handler && this.__handler(e);
        if (!(e.data instanceof ArrayBuffer))
          return;
        const v = new DataView(e.data);
        for (let at = 0; at + 8 <= e.data.byteLength;) {
          const type = v.getInt32(at, true), length = v.getInt32(at + 4, true);
          // Curves (105) and waterfall rows (111) count on the same graph counter.
          if (type === 105 || type === 111) {
            const ack = new DataView(new ArrayBuffer(12));
            ack.setInt32(0, 1501, true);
            ack.setInt32(4, 12, true);
            const count = v.getInt32(at + (type === 105 ? 56 : 40), true);
            ack.setInt32(8, count, true);
            this.send(ack.buffer);
            // The page repeats its last count once a second: keep it current.
            last_graph_count_received = count;  // eslint-disable-line no-undef
          }
          if (length < 8)
            break;
          at += length;
        }
      });
    }
    get onmessage() {
      return this.__handler;
    }
    send(data) {
      if (data instanceof ArrayBuffer && data.byteLength >= 4 && new DataView(data).getInt32(0, true) === 1501)
        counts.acks++;
      super.send(data);
    }
  };
}

async function measure(app, page, seconds) {
  const w0 = await page.evaluate(() => ({ ...window.__wire }));
  const c0 = cpuSeconds(app.child.pid);
  const b0 = browserCpuSeconds(app.child.pid);
  const t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const w1 = await page.evaluate(() => ({ ...window.__wire }));
  const c1 = cpuSeconds(app.child.pid);
  const b1 = browserCpuSeconds(app.child.pid);
  const dt = (Date.now() - t0) / 1000;
  const frames = w1.frames - w0.frames;
  return {
    fps: (frames / dt).toFixed(1),
    acks_per_s: ((w1.acks - w0.acks) / dt).toFixed(1),
    bytes_per_frame: frames ? Math.round((w1.bytes - w0.bytes) / frames) : 0,
    messages_per_frame: frames ? ((w1.messages - w0.messages) / frames).toFixed(1) : 0,
    kbytes_per_s: ((w1.bytes - w0.bytes) / dt / 1024).toFixed(0),
    qevapp_cpu_cores: ((c1 - c0) / dt).toFixed(2),
    qevapp_cpu_ms_per_frame: frames ? ((c1 - c0) * 1000 / frames).toFixed(1) : 0,
    browser_cpu_ms_per_frame: frames ? ((b1 - b0) * 1000 / frames).toFixed(1) : 0,
  };
}

// Counts the web-socket messages of one direction of a connection by their command or event
// type (the first word of each message), after the upgrade's HTTP head.
function messageCounter(counts) {
  let buffer = Buffer.alloc(0), upgraded = false;
  return (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    if (!upgraded) {
      const head = buffer.indexOf("\r\n\r\n");
      if (head < 0)
        return;
      upgraded = true;
      buffer = buffer.subarray(head + 4);
    }
    for (;;) {
      const f = nextFrame(buffer);
      if (!f)
        return;
      if (f.opcode === 2 && f.payload.length >= 4) {
        const word = Buffer.from(f.payload.subarray(0, 4));
        if (f.mask)
          for (let i = 0; i < 4; i++)
            word[i] ^= f.mask[i];
        const type = word.readInt32LE(0);
        counts[type] = (counts[type] || 0) + 1;
      }
      counts.bytes += f.payload.length;
      buffer = buffer.subarray(f.size);
    }
  };
}

// A TCP relay to QevApp that counts what goes each way on its web sockets: the only probe on a
// browser that runs without the test driver (which copies every web-socket frame it sees over
// its own pipe, about as much CPU as the browser's own work).
async function countingRelay(port) {
  const counts = { down: { bytes: 0 }, up: { bytes: 0 }, sockets_closed: 0 };
  const server = net.createServer((client) => {
    const upstream = net.connect(port, "127.0.0.1");
    // Without these each small write (an acknowledgement) may wait for the other end's delayed
    // acknowledgement of the last segment, which neither the browser nor QevApp does.
    client.setNoDelay(true);
    upstream.setNoDelay(true);
    let down = null, up = null;
    client.on("data", (d) => {
      if (!up && /^GET [^\r]*\r\n[\s\S]*upgrade: *websocket/i.test(d.toString("latin1"))) {
        up = messageCounter(counts.up);
        down = messageCounter(counts.down);
      }
      if (up)
        up(d);
      upstream.write(d);
    });
    upstream.on("data", (d) => {
      if (down)
        down(d);
      client.write(d);
    });
    let ended = false;
    const end = () => {
      if (!ended && up)
        counts.sockets_closed++;
      ended = true;
      client.destroy();
      upstream.destroy();
    };
    client.on("error", end).on("close", end);
    upstream.on("error", end).on("close", end);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { counts, port: server.address().port, close: () => server.close() };
}

// Chromium on its own (headless, software drawing as in the tests), killed with its whole
// process group (its renderers would go on writing into the profile).
function plainChromium(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qev-chromium-"));
  // A headless window counts as hidden: without these flags its drawing is throttled as a
  // background tab's would be, which no user looking at the instrument has.
  const chromium = spawn("/usr/bin/chromium", ["--headless", "--no-sandbox", "--disable-gpu",
    "--no-first-run", "--window-size=1920,1080", "--user-data-dir=" + profile,
    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows",
    "--disable-background-timer-throttling", url], { stdio: "ignore", detached: true });
  const exited = new Promise((resolve) => chromium.on("exit", resolve));
  return {
    async kill() {
      process.kill(-chromium.pid, "SIGKILL");
      await exited;
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// A chromium without the test driver showing the instrument through the relay: frames (the
// overlay moved into view), graph commands and their acknowledgements counted off the wire.
// With `visitor`, a second chromium opens the page for a second, again and again, meanwhile.
async function measurePlainBrowser(app, seconds, { visitor = false } = {}) {
  const relay = await countingRelay(app.port);
  const browser = plainChromium("http://127.0.0.1:" + relay.port + "/");
  let visiting = visitor, visits = 0;
  try {
    await new Promise((resolve) => setTimeout(resolve, 8000));
    // Each visitor stays a second after its first drawing commands arrived (a chromium takes
    // longer than that to start here).
    const visitors = (async () => {
      while (visiting) {
        const own = await countingRelay(app.port);
        const other = plainChromium("http://127.0.0.1:" + own.port + "/");
        for (let waited = 0; own.counts.down.bytes === 0 && waited < 20000; waited += 50)
          await new Promise((resolve) => setTimeout(resolve, 50));
        await new Promise((resolve) => setTimeout(resolve, 1000));
        await other.kill();
        own.close();
        visits++;
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
    })();
    const down = { ...relay.counts.down }, up = { ...relay.counts.up }, closed = relay.counts.sockets_closed;
    const c0 = cpuSeconds(app.child.pid), b0 = browserCpuSeconds(app.child.pid);
    const t0 = Date.now();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const dt = (Date.now() - t0) / 1000;
    const cpu = cpuSeconds(app.child.pid) - c0, browserCpu = browserCpuSeconds(app.child.pid) - b0;
    visiting = false;
    await visitors;
    const delta = (now, then, key) => (now[key] || 0) - (then[key] || 0);
    const frames = delta(relay.counts.down, down, 207);
    const result = {
      fps: (frames / dt).toFixed(1),
      graphs_per_s: ((delta(relay.counts.down, down, 105) + delta(relay.counts.down, down, 111)) / dt).toFixed(1),
      acks_per_s: (delta(relay.counts.up, up, 1501) / dt).toFixed(1),
      bytes_per_frame: frames ? Math.round(delta(relay.counts.down, down, "bytes") / frames) : 0,
      kbytes_per_s: (delta(relay.counts.down, down, "bytes") / dt / 1024).toFixed(0),
      qevapp_cpu_cores: (cpu / dt).toFixed(2),
      qevapp_cpu_ms_per_frame: frames ? (cpu * 1000 / frames).toFixed(1) : 0,
      browser_cpu_ms_per_frame: frames ? (browserCpu * 1000 / frames).toFixed(1) : 0,
    };
    result.socket_closed = relay.counts.sockets_closed !== closed;
    if (visitor)
      result.visits = visits;
    return result;
  } finally {
    visiting = false;
    await browser.kill();
    relay.close();
  }
}

// The benches' screen, made through the page as a user makes it: four Band 1 graphs of the four
// ADCs each (16 curves) at 1920 x 1080. Returns the page.
async function showFourGraphs(browser, app) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.goto(app.url);
  await h.waitForText(page, "Qev App");
  await g.openMenu(page);
  for (let k = 0; k < 4; k++)
    await g.newGraph(page, "Band 1", ["ADC A", "ADC B", "ADC C", "ADC D"]);
  await g.goToGraphs(page);
  return page;
}

// The data-path bench (data_path_bench.js) measures with the same probes.
module.exports = { countWire, measure, measurePlainBrowser, cpuSeconds, showFourGraphs };
if (require.main !== module)
  return;

(async () => {
  const app = await h.startQevApp(path.join(__dirname, "../../tests/browser/graphs.config"));
  const browser = await h.startBrowser();
  let browserClosed = false;
  try {
    await browser.context.addInitScript(countWire);
    // A client to try without rebuilding QevApp (it serves its built-in copy otherwise): the
    // entry module QEV_CLIENT_SCRIPT and the modules beside it.
    if (process.env.QEV_CLIENT_SCRIPT) {
      const dir = path.dirname(process.env.QEV_CLIENT_SCRIPT);
      await browser.context.route("**/*.js", (route) => {
        const name = path.basename(new URL(route.request().url()).pathname);
        const file = name === "qev_drawing.js" ? process.env.QEV_CLIENT_SCRIPT : path.join(dir, name);
        if (!fs.existsSync(file))
          return route.continue();
        return route.fulfill({ body: fs.readFileSync(file, "utf8"), contentType: "application/javascript" });
      });
    }
    const page = await showFourGraphs(browser, app);
    await page.waitForTimeout(5000);
    await h.screenshot(page, "bench_four_graphs.png");
    const one = await measure(app, page, SECONDS);
    console.log("one browser:", JSON.stringify(one));
    if (process.argv[3] === "one")
      return;
    if (process.argv[3] === "plain") {
      await browser.close();
      browserClosed = true;
      console.log("chromium without the test driver:", JSON.stringify(await measurePlainBrowser(app, SECONDS)));
      return;
    }

    await page.evaluate(() => { window.__wireOnly = true; });
    console.log("one browser, drawing nothing:", JSON.stringify(await measure(app, page, SECONDS)));
    await page.evaluate(() => { window.__wireOnly = false; });

    // A second browser comes and goes while the first is measured.
    let churning = true, visits = 0;
    const churn = (async () => {
      while (churning) {
        try {
          const other = await browser.context.newPage();
          await other.goto(app.url).catch(() => {});
          await other.waitForTimeout(1000);
          await other.close();
          visits++;
        } catch (e) {
          break;
        }
      }
    })();
    const result = await measure(app, page, SECONDS);
    churning = false;
    await churn;
    console.log("with a second browser coming and going (" + visits + " visits):", JSON.stringify(result));
    // Each visitor took the display while it was there; the first browser takes it back after.
    const after = await measure(app, page, SECONDS);
    after.socket_open = await page.evaluate(() => ws.readyState === WebSocket.OPEN);
    console.log("the first browser after the visits:", JSON.stringify(after));
    await browser.close();
    browserClosed = true;
    console.log("chromium without the test driver:", JSON.stringify(await measurePlainBrowser(app, SECONDS)));
    console.log("the same while a second one comes and goes:",
      JSON.stringify(await measurePlainBrowser(app, SECONDS, { visitor: true })));
  } finally {
    if (!browserClosed)
      await browser.close();
    await app.stop();
  }
})();
