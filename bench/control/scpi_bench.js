// The SCPI server's costs, by hand after building: node bench/control/scpi_bench.js [seconds]
// On the remote-control tests' bench (tests/control/remote.config), with the raw socket (what the
// server and the program cost, not a client library):
// - round trips per second of a short query (INIT:CONT?), one client asking as soon as answered;
// - a 32768-point REAL,32 trace pulled again and again: ms per trace, MB/s, QevApp's CPU per trace;
// - four graphs of four curves (16) made by SCPI, in headless chromium at 1920 x 1080: frames per
//   second and QevApp's CPU, alone and while a client pulls traces without pause.
// Prints each figure beside its goal.
"use strict";
const path = require("node:path");
const h = require(path.join(__dirname, "../../tests/browser/qev_harness.js"));
const fr = require(path.join(__dirname, "../web/graph_frame_rate.js"));

const SECONDS = Number(process.argv[2] || 10);

async function roundTrips(q, seconds) {
  let n = 0;
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    await q.query("INIT:CONT?");
    n++;
  }
  return n / seconds;
}

// Pulls until stopped() says so; the traces and their bytes.
async function pull(q, stopped) {
  let traces = 0, bytes = 0;
  while (!stopped()) {
    const block = await q.queryBlock("GRAP1:TRAC1?");
    traces++;
    bytes += block.length;
  }
  return { traces, bytes };
}

(async () => {
  const config = await h.scpiConfig();
  const app = await h.startQevApp(config.file);
  let browser;
  try {
    await h.waitFor(() => app.output().includes("Demo is Ready."), 60000, "QevApp to be ready");
    const q = await h.scpiClient(config.port);
    for (let k = 1; k <= 4; k++)
      q.write("GRAP:CRE 'Band 1';:GRAP" + k + ":SOUR 'ADC A','ADC B','ADC C','ADC D'");
    q.write("GRAP:SHOW;:FORM REAL,32;BORD SWAP");
    await q.query("*OPC?");
    await new Promise((r) => setTimeout(r, 2000));

    const rate = await roundTrips(q, SECONDS);
    console.log("short query round trips: %s per second (goal >= 5000)", rate.toFixed(0));

    let c0 = fr.cpuSeconds(app.child.pid), t0 = Date.now();
    await new Promise((r) => setTimeout(r, SECONDS * 1000));
    const idleCores = (fr.cpuSeconds(app.child.pid) - c0) / ((Date.now() - t0) / 1000);
    c0 = fr.cpuSeconds(app.child.pid);
    t0 = Date.now();
    const alone = await pull(q, () => Date.now() - t0 > SECONDS * 1000);
    const dt = (Date.now() - t0) / 1000, cpu = fr.cpuSeconds(app.child.pid) - c0;
    console.log("32768-point REAL,32 trace: %s ms per trace (goal <= 2), %s MB/s, QevApp %s ms CPU per trace " +
      "(%s ms above its idle %s cores)", (dt * 1000 / alone.traces).toFixed(2), (alone.bytes / dt / 1e6).toFixed(1),
    (cpu * 1000 / alone.traces).toFixed(2), ((cpu - idleCores * dt) * 1000 / alone.traces).toFixed(2),
    idleCores.toFixed(2));

    browser = await h.startBrowser();
    await browser.context.addInitScript(fr.countWire);
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1920, height: 1080 });
    await page.goto(app.url);
    await page.waitForTimeout(3000);
    const quiet = await fr.measure(app, page, SECONDS);
    console.log("16 curves in chromium: %s frames/s, QevApp %s cores", quiet.fps, quiet.qevapp_cpu_cores);
    let stop = false;
    const pulling = pull(q, () => stop);
    const busy = await fr.measure(app, page, SECONDS);
    stop = true;
    const pulled = await pulling;
    console.log("the same while a client pulls traces (%s per second): %s frames/s (goal >= 55), QevApp %s cores",
      (pulled.traces / SECONDS).toFixed(0), busy.fps, busy.qevapp_cpu_cores);
    q.close();
  } finally {
    if (browser)
      await browser.close();
    await app.stop();
    config.remove();
  }
})();
