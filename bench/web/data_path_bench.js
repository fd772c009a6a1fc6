// The program's data path in one run: four Band 1 graphs of the four ADCs each (16 curves) at
// 32768 points, 1920 x 1080, set up through a browser page, then sent to a web-socket client
// without a browser (raw_socket_client.js) that draws nothing and acknowledges every graph
// command at once; with the fabric's fast FFT engine, once without the browsers' frame limit (the
// program's own ceiling, its CPU per screen, the main loop's pass times) and once as shipped, and
// with the default simulating engine (the same, then a chromium without the test driver). Also
// start-up to "Demo is Ready." and Ctrl-C to "The ADCs and DACs are shut down.". Each figure is
// printed beside the figure the issue started from and its target.
// Run by hand after building: node bench/web/data_path_bench.js [seconds per measurement]
// (QEV_BIN_DIR=another/build/bin measures that build with the same client, for a before/after).
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, spawnSync } = require("node:child_process");
const h = require(path.join(__dirname, "../../tests/browser/qev_harness.js"));
const rate = require(path.join(__dirname, "graph_frame_rate.js"));
const raw = require(path.join(__dirname, "raw_socket_client.js"));

const SECONDS = Number(process.argv[2] || 15);
const BIN = process.env.QEV_BIN_DIR || path.join(__dirname, "../../build/bin");

// The graphs' bench at the design's 32768 bins, with the engine asked for.
function config(engine) {
  const file = path.join(os.tmpdir(), "qev-data-path-" + engine + "-" + process.pid + ".config");
  fs.writeFileSync(file, `board "RFSoC4x2"

config "4915.2 MHz"
  fpga_config_command "qev_board fabric --owner $PPID --fft-engine ${engine} --tone 2:1200:-10 --tone 2:3600:-30 --tone 3:500:-20 --tone 3:20:-6"
  clock_config_command "qev_clock_config 4915.2 4915.2"
  adc_sampling_rate_hz 4915200000
  dac_sampling_rate_hz 4915200000
  points_per_clock 8
  time_capture_length 8192
  fft_output_size 32768
  dac_loopback 1
  spec_max_adc_sample_hz 5000000000
`);
  return file;
}

function line(name, value, unit, issue, target) {
  console.log(`${name.padEnd(66)} ${String(value).padStart(8)} ${unit.padEnd(10)} ${String(issue).padEnd(15)} ${target}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What a board pays beyond this machine's CPU. An uncached read of the fabric through /dev/mem is
// "on the order of a hundred nanoseconds" (design.md, issue 40; not measured on a board here).
// The boards' quad Cortex-A53 at 1.2-1.33 GHz is "several times slower per core" (design.md)
// than this machine: taken as 5, from the clock ratio (about 3.5 GHz here) and the A53's
// in-order, two-wide pipeline; an assumption, not a measurement.
const BOARD_NS_PER_READ = 100;
const BOARD_CPU_RATIO = 5;

// The bus transactions QevApp made on its virtual board's fabric (sim/virtual_bus_counts.h):
// reads and writes of 16, 32 and 64 bits; null for a build that does not count them.
function busCounts(boardDir) {
  let b;
  try {
    b = fs.readFileSync(path.join(boardDir, "bus-counts"));
  } catch (e) {
    return null;
  }
  const word = (i) => Number(b.readBigUInt64LE(8 * i));
  return { reads: [word(0), word(1), word(2)], writes: [word(3), word(4), word(5)] };
}
const totalReads = (c) => c.reads[0] + c.reads[1] + c.reads[2];

// Start-up and Ctrl-C of a QevApp of its own: seconds from its start to "Demo is Ready." and from
// SIGINT to "The ADCs and DACs are shut down.".
async function startAndStop(configFile) {
  const boardDir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-board-"));
  const port = 20000 + Math.floor(Math.random() * 20000);
  const env = { ...process.env, QEV_BOARD_DIR: boardDir, PATH: BIN + ":" + process.env.PATH,
    QEV_BOARD_OWNER: String(process.pid) };
  const t0 = process.hrtime.bigint();
  const child = spawn(path.join(BIN, "QevApp"), ["-configfile", configFile, "-port", String(port)],
    { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  let output = "", ready = null, down = null, interrupted = null;
  child.stdout.on("data", (d) => {
    const now = process.hrtime.bigint();
    output += d;
    if (ready === null && output.includes("Demo is Ready."))
      ready = now;
    if (down === null && output.includes("The ADCs and DACs are shut down."))
      down = now;
  });
  try {
    for (let waited = 0; ready === null && waited < 60000; waited += 5)
      await sleep(5);
    if (ready === null)
      throw new Error("QevApp did not get ready:\n" + output);
    await sleep(1000);
    interrupted = process.hrtime.bigint();
    process.kill(child.pid, "SIGINT");
    for (let waited = 0; down === null && waited < 20000; waited += 5)
      await sleep(5);
  } finally {
    try { process.kill(-child.pid, "SIGKILL"); } catch (e) { }
    await exited;
    spawnSync(path.join(BIN, "qev_board"), ["stop"], { env, stdio: "ignore" });
    fs.rmSync(boardDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  return {
    startup: Number(ready - t0) / 1e9,
    shutdown: down === null ? NaN : Number(down - interrupted) / 1e9,
  };
}

// CPU seconds of the program's main thread and of all its other threads (the web server's, the
// displays', ...).
function threadCpuSeconds(pid) {
  const result = { main: 0, others: 0 };
  for (const tid of fs.readdirSync("/proc/" + pid + "/task")) {
    let seconds = 0;
    try {
      seconds = rate.cpuSeconds(pid + "/task/" + tid);
    } catch (e) {
      continue;  // a thread that ended meanwhile
    }
    result[tid === String(pid) ? "main" : "others"] += seconds;
  }
  return result;
}

// The main loop's pass times the program printed during the measurement.
function passTimes(output, from) {
  const lines = output.slice(from).match(/Main loop pass: median \d+ us, 99% \d+ us, \d+ passes\./g) || [];
  const last = lines[lines.length - 1];
  if (!last)
    return { median: NaN, p99: NaN };
  const n = last.match(/\d+/g).map(Number);
  return { median: n[0] / 1000, p99: n[2] / 1000 };
}

// A QevApp showing the four graphs, set up by a browser that then leaves, to the raw client;
// returns its figures and, with `plain`, those of a chromium without the test driver afterwards.
// `ceiling` lifts the browsers' 60 frames a second (QEV_WEB_FRAME_RATE=0), so that only the
// client's acknowledgements pace the screens: the program's own ceiling.
async function graphs(engine, { plain = false, ceiling = false } = {}) {
  process.env.QEV_PASS_TIMES = "1";
  if (ceiling)
    process.env.QEV_WEB_FRAME_RATE = "0";
  const app = await h.startQevApp(config(engine));
  delete process.env.QEV_PASS_TIMES;
  delete process.env.QEV_WEB_FRAME_RATE;
  let client = null;
  try {
    const browser = await h.startBrowser();
    try {
      const page = await rate.showFourGraphs(browser, app);
      await page.waitForTimeout(4000);
      await h.screenshot(page, "data_path_" + engine + ".png");
    } finally {
      await browser.close();
    }
    client = await raw.openRawClient(app.port);
    await sleep(3000);
    const from = app.output().length;
    const threads0 = threadCpuSeconds(app.child.pid);
    const bus0 = busCounts(app.boardDir);
    const wire = await raw.measureRawClient(app, client, SECONDS, rate.cpuSeconds);
    const bus1 = busCounts(app.boardDir);
    const threads1 = threadCpuSeconds(app.child.pid);
    const screens = Number(wire.screens_per_s) * SECONDS;
    const perScreen = (key) => screens ? ((threads1[key] - threads0[key]) * 1000 / screens).toFixed(2) : "-";
    const result = { wire, passes: passTimes(app.output(), from),
      main_ms_per_screen: perScreen("main"), others_ms_per_screen: perScreen("others") };
    // Four sources, two to a run: two runs per screen of new results.
    const fresh = Number(wire.new_screens_per_s) * SECONDS;
    if (bus0 && bus1 && screens && fresh) {
      const reads = totalReads(bus1) - totalReads(bus0);
      result.reads_per_screen = Math.round(reads / fresh);
      result.reads_per_run = Math.round(reads / fresh / 2);
      result.wide_share = ((bus1.reads[2] - bus0.reads[2]) / reads).toFixed(3);
    }
    const boardMs = (reads, cpuMs) => reads === undefined ? "-" :
      (reads * BOARD_NS_PER_READ * 1e-6 + Number(cpuMs) * BOARD_CPU_RATIO).toFixed(1);
    result.board_reads_ms = result.reads_per_screen === undefined ? "-" :
      (result.reads_per_screen * BOARD_NS_PER_READ * 1e-6).toFixed(1);
    result.board_ms = boardMs(result.reads_per_screen, result.main_ms_per_screen);
    if (plain) {
      client.close();
      client = null;
      result.plain = await rate.measurePlainBrowser(app, SECONDS);
    }
    return result;
  } finally {
    if (client)
      client.close();
    await app.stop();
  }
}

// QevApp with nobody watching: the four graphs set up by a browser that then leaves, or the start
// screen no browser ever saw. Its CPU in cores and its main loop's passes a second.
async function idle({ graphsShown }) {
  process.env.QEV_PASS_TIMES = "1";
  const app = await h.startQevApp(config("simulate"));
  delete process.env.QEV_PASS_TIMES;
  try {
    if (graphsShown) {
      const browser = await h.startBrowser();
      try {
        await rate.showFourGraphs(browser, app);
      } finally {
        await browser.close();
      }
    }
    await sleep(6000);
    const from = app.output().length;
    const cpu0 = rate.cpuSeconds(app.child.pid), t0 = Date.now();
    await sleep(SECONDS * 1000);
    const cpu = rate.cpuSeconds(app.child.pid) - cpu0, dt = (Date.now() - t0) / 1000;
    const lines = app.output().slice(from).match(/Main loop pass: .*, (\d+) passes\./g) || [];
    const passes = lines.map((l) => Number(l.match(/(\d+) passes/)[1]));
    return { cpu: (cpu / dt).toFixed(4),
      passes: passes.length ? (passes.reduce((a, b) => a + b, 0) / (5 * passes.length)).toFixed(1) : "-" };
  } finally {
    await app.stop();
  }
}

(async () => {
  const ms = (s) => (s * 1000).toFixed(0);
  const runs = [];
  for (let i = 0; i < 3; i++)
    runs.push(await startAndStop(config("simulate")));
  const median = (key) => runs.map((r) => r[key]).sort((a, b) => a - b)[1];

  const idleGraphs = await idle({ graphsShown: true });
  const idleStart = await idle({ graphsShown: false });
  const ceiling = await graphs("fast", { ceiling: true });
  const fast = await graphs("fast");
  const simulated = await graphs("simulate", { plain: true });

  console.log("\n16 curves (4 Band 1 graphs x 4 ADCs) at 32768 points, 1920 x 1080; " + SECONDS +
    " s each; client: raw web socket, draws nothing, acknowledges at once\n");
  console.log(`${"figure".padEnd(66)} ${"this run".padStart(8)} ${"unit".padEnd(10)} ${"issue".padEnd(15)} target`);
  const targets = { "fast engine, no frame limit": [">= 120", "<= 2"], "fast engine": ["", ""],
    "simulating engine": [">= 40", ""] };
  for (const [name, r] of [["fast engine, no frame limit", ceiling], ["fast engine", fast],
    ["simulating engine", simulated]]) {
    line(name + ": screens/s", r.wire.screens_per_s, "screens/s", "22.7", targets[name][0]);
    line(name + ": QevApp CPU per screen", r.wire.qevapp_cpu_ms_per_screen, "ms", "14", targets[name][1]);
    line(name + ": screens of new results/s (16 curves each)", r.wire.new_screens_per_s, "screens/s", "", "");
    line(name + ": QevApp CPU per screen of new results", r.wire.qevapp_cpu_ms_per_new_screen, "ms", "", "");
    line(name + ": main thread CPU per screen", r.main_ms_per_screen, "ms", "", "");
    line(name + ": other threads' CPU per screen", r.others_ms_per_screen, "ms", "", "");
    line(name + ": QevApp CPU", r.wire.qevapp_cpu_cores, "cores", "0.33", "");
    line(name + ": bytes per screen", r.wire.bytes_per_screen, "bytes", "132 kB", "");
    line(name + ": main loop pass, median", r.passes.median.toFixed(2), "ms", "", "");
    line(name + ": main loop pass, 99th percentile", r.passes.p99.toFixed(2), "ms", "", "");
    line(name + ": FPGA reads per screen of new results", r.reads_per_screen ?? "-", "reads", "262144", "<= 131072");
    line(name + ": FPGA reads per run", r.reads_per_run ?? "-", "reads", "131072", "");
    line(name + ": share of them 64 bits wide", r.wide_share ?? "-", "", "0", "");
    line(name + ": modelled board time of reads per screen (" + BOARD_NS_PER_READ + " ns each)",
      r.board_reads_ms, "ms", "26", "<= 13");
    line(name + ": modelled board time per screen, reads + " + BOARD_CPU_RATIO + " x main thread",
      r.board_ms, "ms", "", "");
  }
  line("four graphs of four ADCs, nobody watching: QevApp CPU", idleGraphs.cpu, "cores", "0.05", "<= 0.02");
  line("four graphs of four ADCs, nobody watching: main loop passes", idleGraphs.passes, "/s", "", "");
  line("start screen, nobody watching: QevApp CPU", idleStart.cpu, "cores", "", "<= 0.005");
  line("start screen, nobody watching: main loop passes", idleStart.passes, "/s", "", "");
  line("simulating engine: chromium without the test driver", simulated.plain.fps, "fps", "37", ">= 50");
  line("start-up to \"Demo is Ready.\" (median of 3)", ms(median("startup")), "ms", "5400", "<= 3000");
  line("Ctrl-C to \"The ADCs and DACs are shut down.\" (median of 3)", ms(median("shutdown")), "ms", "> 3000", "<= 500");
  console.log("\nraw:", JSON.stringify({ runs, idleGraphs, idleStart, ceiling, fast, simulated }));
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
