// The cost of browsers that watch: QevApp's CPU per screen and the screens per second of the
// display in charge with 0, 1, 4 and 16 watchers, all web-socket clients without a browser
// (raw_socket_client.js) that acknowledge every graph at once; 16 curves (four Band 1 graphs of
// the four ADCs) at 32768 points, 1920 x 1080, the fabric's fast engine, frame limit as shipped.
// Run by hand after building: node bench/web/watchers_bench.js [seconds per measurement]
"use strict";
const path = require("node:path");
const h = require(path.join(__dirname, "../../tests/browser/qev_harness.js"));
const rate = require(path.join(__dirname, "graph_frame_rate.js"));
const raw = require(path.join(__dirname, "raw_socket_client.js"));
const { config } = require(path.join(__dirname, "data_path_bench.js"));

const SECONDS = Number(process.argv[2] || 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  const app = await h.startQevApp(config("fast"));
  const clients = [];
  try {
    const browser = await h.startBrowser();
    try {
      await rate.showFourGraphs(browser, app);
    } finally {
      await browser.close();
    }
    // The first client takes charge (nobody is when the browser has left); the others watch.
    const inCharge = await raw.openRawClient(app.port);
    clients.push(inCharge);
    await sleep(2000);
    const rows = [];
    let baseline = null;
    for (const watchers of [0, 1, 4, 16]) {
      while (clients.length < watchers + 1)
        clients.push(await raw.openRawClient(app.port, { width: 1280, height: 720 }));
      await sleep(2000);
      const counts0 = clients.slice(1).map((c) => c.counts.screens);
      const r = await raw.measureRawClient(app, inCharge, SECONDS, rate.cpuSeconds);
      const watched = clients.slice(1).map((c, i) => (c.counts.screens - counts0[i]) / SECONDS);
      const perScreen = Number(r.qevapp_cpu_ms_per_screen);
      if (watchers === 0)
        baseline = perScreen;
      rows.push({
        watchers,
        screens_per_s: r.screens_per_s,
        qevapp_cpu_ms_per_screen: r.qevapp_cpu_ms_per_screen,
        per_watcher_ms_per_screen: watchers ? ((perScreen - baseline) / watchers).toFixed(3) : "-",
        watcher_screens_per_s_min: watched.length ? Math.min(...watched).toFixed(1) : "-",
        closed: clients.some((c) => c.counts.closed),
      });
    }
    console.log("\n16 curves at 32768 points; " + SECONDS + " s each; goal: each watcher <= 0.2 ms of " +
      "QevApp CPU per screen, the display in charge >= 55 screens/s with 16 watchers\n");
    console.table(rows);

    // The monitor in charge: the browsers' picture is the tree drawn once more, whole, at most
    // 5 times a second. QevApp's CPU with the watchers connected and without.
    h.board(app, "monitor", "attach");
    await h.waitFor(() => app.output().includes("width 1920 and height 1080"), 30000, "the monitor in charge");
    await sleep(3000);
    const cpuOver = async (seconds) => {
      const c0 = rate.cpuSeconds(app.child.pid), t0 = Date.now();
      const s0 = clients.map((c) => c.counts.screens);
      await sleep(seconds * 1000);
      const dt = (Date.now() - t0) / 1000;
      return { cores: (rate.cpuSeconds(app.child.pid) - c0) / dt,
        screens: Math.min(...clients.map((c, i) => (c.counts.screens - s0[i]) / dt)) };
    };
    const watched = await cpuOver(SECONDS);
    for (const c of clients)
      c.close();
    clients.length = 0;
    await sleep(2000);
    const alone = await cpuOver(SECONDS);
    console.log("\nmonitor in charge, 17 browsers watching: " + watched.cores.toFixed(3) + " cores, " +
      watched.screens.toFixed(1) + " pictures/s each (slowest); without browsers: " + alone.cores.toFixed(3) +
      " cores; so " + ((watched.cores - alone.cores) * 1000 / watched.screens).toFixed(2) +
      " ms of QevApp CPU per picture sent to all of them");
  } finally {
    for (const c of clients)
      c.close();
    await app.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
