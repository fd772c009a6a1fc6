// Graphs in a browser on the virtual board's bench (graphs.config), made and read as a user
// would: graphs are set up by clicks in the menu, and frequencies, levels, periods and delays
// are read off the drawn tick labels and curves.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { withApp: withQevApp, visibleTexts, waitForText, waitFor, screenshot, httpGet, occurrences } =
  require("./qev_harness.js");
const { shownTexts, clickText, openMenu, newGraph, goToGraphs, readAxes, readCurves, peakNear,
  settledGraph } = require("./graph_page.js");

const CONFIG = path.join(__dirname, "graphs.config");

// A colour as the client writes it (RGB565 widened to 8 bits a channel).
function css(c) {
  return "rgba(" + ((c >> 11) << 3) + "," + (((c >> 5) & 63) << 2) + "," + ((c & 31) << 3) + ",1)";
}
const ADC_COLOR = [0xF800, 0x07E0, 0x021F, 0xFC60].map(css);

// The bench's QevApp, one full-size page on it with the menu open.
const withApp = (body) => withQevApp(body, { config: CONFIG, viewport: { width: 1920, height: 1080 },
  ready: openMenu, failureShot: "graphs_failure.png" });

// The axes once the frames drawn after a gesture satisfy `done` (a loaded machine draws them
// late); the last ones read otherwise, for the assertions to report.
async function axesWhen(page, done, what) {
  let axes = null;
  await waitFor(async () => {
    axes = await readAxes(page).catch(() => null);
    return axes !== null && done(axes);
  }, 15000, what).catch(() => {});
  return axes || readAxes(page);
}

async function curvesOf(page, colors) {
  let curves;
  await waitFor(async () => {
    curves = await readCurves(page);
    return colors.every((c) => curves[c] && curves[c].length > 100);
  }, 30000, "curves in " + colors.join(" "));
  return curves;
}

test("a band 1 spectrum shows the tones at their frequencies and levels; wheel and drags move it", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC C", "ADC D"]);
    await goToGraphs(page);
    await curvesOf(page, [ADC_COLOR[2], ADC_COLOR[3]]);
    // 8192 bins of 0.3 MHz: a column holds 8 bins, a pixel about 1.4 MHz.
    const tones = [[2, 1200, -10], [2, 1315.2, -30], [3, 500, -20], [3, 20, -6]];
    // The frames once the average has settled: the noise floor drawn (a new spectrum draws 0 dBFS
    // everywhere until its first result), and each tone's place and height alike in two frames in
    // a row.
    const { axes, curves } = await settledGraph(page, (a, c) =>
      peakNear(c[ADC_COLOR[2]], a, 2000, 100).level < -60 && tones.flatMap(([adc, f]) => {
        const p = peakNear(c[ADC_COLOR[adc]], a, f, 15);
        return [p.f, p.level];
      }), { tolerance: 1 });
    await screenshot(page, "graphs_band1.png");
    assert.deepStrictEqual(axes.xLabels.slice(0, 3), ["0", "200", "400"]);
    assert.strictEqual(axes.xLabels[axes.xLabels.length - 1], "2460");
    for (const [adc, f, level] of tones) {
      const p = peakNear(curves[ADC_COLOR[adc]], axes, f, 15);
      assert.ok(Math.abs(p.f - f) < 4, "ADC " + adc + " tone " + f + " MHz seen at " + p.f);
      assert.ok(Math.abs(p.level - level) < 2, "ADC " + adc + " tone " + f + " MHz at " + p.level + " dBFS");
    }
    // Elsewhere the noise floor, far below.
    const floor = peakNear(curves[ADC_COLOR[2]], axes, 2000, 100);
    assert.ok(floor.level < -60, "floor " + floor.level);

    // Five wheel steps in, near the bottom of the plot over 1200 MHz: x zooms about it.
    const x1200 = axes.x.a + axes.x.b * 1200, yLow = axes.plotBottom - 15;
    await page.mouse.move(x1200, yLow);
    for (let i = 0; i < 5; i++) {
      await page.mouse.wheel(0, -100);
      await page.waitForTimeout(150);
    }
    const spanOf = (a) => a.x.toValue(axes.x.a + axes.x.b * 2460) - a.x.toValue(axes.x.a);
    const zoomed = await axesWhen(page, (a) => Math.abs(spanOf(a) / (2460 / Math.pow(1.2, 5)) - 1) < 0.03,
      "the x axis zoomed five steps");
    assert.notDeepStrictEqual(zoomed.xLabels, axes.xLabels);
    const span = spanOf(zoomed);
    assert.ok(Math.abs(span / (2460 / Math.pow(1.2, 5)) - 1) < 0.03, "zoomed span " + span);
    assert.ok(Math.abs(zoomed.x.toValue(x1200) - 1200) < 5, "1200 MHz moved to " + zoomed.x.toValue(x1200));
    assert.deepStrictEqual(zoomed.yLabels, axes.yLabels);
    await screenshot(page, "graphs_band1_zoomed.png");

    // A drag along the x axis strip pans: the value grabbed stays under the pointer.
    const stripY = zoomed.plotBottom + 5;
    const grabX = zoomed.x.a + zoomed.x.b * 1000, grabbed = zoomed.x.toValue(grabX);
    await page.mouse.move(grabX, stripY);
    await page.mouse.down();
    for (let k = 1; k <= 10; k++) {
      await page.mouse.move(grabX + 30 * k, stripY);
      await page.waitForTimeout(30);
    }
    await page.mouse.up();
    const panned = await axesWhen(page, (a) => Math.abs(a.x.toValue(grabX + 300) - grabbed) < 5,
      "the x axis panned");
    assert.notDeepStrictEqual(panned.xLabels, zoomed.xLabels);
    assert.ok(Math.abs(panned.x.toValue(grabX + 300) - grabbed) < 5,
      "grabbed " + grabbed + " now at " + panned.x.toValue(grabX + 300));

    // And one along the y strip: down by 100 pixels.
    const yStripX = panned.plotLeft - 30 > 0 ? panned.plotLeft - 30 : 5;
    const grabY = panned.y.a + panned.y.b * -50, grabbedY = panned.y.toValue(grabY);
    await page.mouse.move(yStripX, grabY);
    await page.mouse.down();
    for (let k = 1; k <= 5; k++) {
      await page.mouse.move(yStripX, grabY + 20 * k);
      await page.waitForTimeout(30);
    }
    await page.mouse.up();
    const lowered = await axesWhen(page, (a) => Math.abs(a.y.toValue(grabY + 100) - grabbedY) < 2,
      "the y axis moved down");
    assert.notDeepStrictEqual(lowered.yLabels, panned.yLabels);
    assert.ok(Math.abs(lowered.y.toValue(grabY + 100) - grabbedY) < 2,
      "grabbed " + grabbedY + " dB now at " + lowered.y.toValue(grabY + 100));
    await screenshot(page, "graphs_band1_panned.png");

    // Band 2 needs the converters in the second Nyquist zone; they start in the first, so the
    // graph says so instead of drawing.
    await page.mouse.click(20, 20);
    await waitForText(page, "Graph Type");
    await clickText(page, "Band 2", { pick: (l) => l[0] });
    await clickText(page, "ADC D", { pick: (l) => l[l.length - 1] });
    await goToGraphs(page);
    await waitFor(async () => (await shownTexts(page)).some((t) =>
      t.text.includes("doesn't match graph Nyquist Zone")), 20000, "the zone warning");
    const warning = (await shownTexts(page)).find((t) => t.text.includes("Nyquist Zone"));
    assert.strictEqual(warning.text.trim(), "ADC D Nyquist Zone 1 doesn't match graph Nyquist Zone 2 \"Band 2\"");
    assert.deepStrictEqual(Object.keys(await readCurves(page)), []);
    await screenshot(page, "graphs_band2_zone.png");
  });
});

// The engine has two channels: four sources take turns. Each curve must average only its own
// source's runs, whatever the turns and the pacing (a run read as soon as it was started held the
// last run's spectra, and ADC A's curve showed ADC C's tones).
test("four sources on one graph: each curve shows its own source's tones and no other's", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC A", "ADC B", "ADC C", "ADC D"]);
    await goToGraphs(page);
    const BIN_MHZ = 4915.2 / 16384;
    // dBFS of a curve (1 = ADC A ... 4 = ADC D) at its strongest within 2 bins of f.
    const level = (rows, curve, f) => Math.max(...rows.slice(Math.round(f / BIN_MHZ) - 2,
      Math.round(f / BIN_MHZ) + 3).map((r) => r[curve]));
    let rows = null;
    // Settled once ADC C's tone reads its level ("Huge" averaging).
    await waitFor(async () => {
      const answer = await httpGet(app, "/export/graph/0.csv");
      const lines = answer.body.split("\r\n");
      if (answer.status !== 200 || lines[0] !== "MHz,ADC A,ADC B,ADC C,ADC D")
        return false;
      rows = lines.slice(1, 8193).map((l) => l.split(",").map(Number));
      return rows.length === 8192 && Math.abs(level(rows, 3, 1200) + 10) < 0.5;
    }, 60000, "ADC C's 1200 MHz tone at -10 dBFS");
    await screenshot(page, "graphs_four_sources.png");
    const tones = { 3: [[1200, -10], [1315.2, -30]], 4: [[500, -20], [20, -6]] };
    for (const f of [1200, 1315.2, 500, 20])
      for (let curve = 1; curve <= 4; curve++) {
        const own = (tones[curve] || []).find(([g]) => g === f);
        const got = level(rows, curve, f);
        if (own)
          assert.ok(Math.abs(got - own[1]) < 1, "curve " + curve + " at " + f + " MHz: " + got);
        else
          assert.ok(got < -80, "curve " + curve + " shows another source's " + f + " MHz at " + got);
      }
  });
});

test("ADC C set to Nyquist zone 2 in its menu: a band 2 graph shows its tones mirrored", async () => {
  await withApp(async (app, page) => {
    await clickText(page, "ADC Control");
    await clickText(page, "ADC C");
    await waitForText(page, "Nyquist");
    await clickText(page, "Zone 2");
    await waitFor(async () => (await shownTexts(page)).some((t) =>
      t.text === "Zone 2 (\"Band 2\", 2457.6 to 4915.2 MHz)."), 20000, "ADC C in zone 2");
    await waitFor(() => app.output().includes("Nyquist zone changed for ADC C from 1 to 2."), 10000,
      "the zone change on standard output");
    await screenshot(page, "graphs_adc_c_zone2.png");

    await clickText(page, "Graph Setup");
    await newGraph(page, "Band 2", ["ADC C"]);
    await goToGraphs(page);
    await curvesOf(page, [ADC_COLOR[2]]);
    // 1200 MHz shows mirrored at 4915.2 - 1200 MHz; 3600 MHz lies in the band where it is.
    const tones = [[3715.2, -10], [3600, -30]];
    // The frames once the average has settled: the floor drawn, the tones alike in two in a row.
    const { axes, curves } = await settledGraph(page, (a, c) =>
      peakNear(c[ADC_COLOR[2]], a, 3000, 100).level < -60 && tones.flatMap(([f]) => {
        const p = peakNear(c[ADC_COLOR[2]], a, f, 15);
        return [p.f, p.level];
      }), { tolerance: 1 });
    await screenshot(page, "graphs_band2.png");
    assert.ok(!(await shownTexts(page)).some((t) => t.text.includes("Nyquist Zone")));
    assert.ok(parseFloat(axes.xLabels[0]) >= 2457.6, axes.xLabels.join(" "));
    assert.ok(parseFloat(axes.xLabels[axes.xLabels.length - 1]) <= 4915.2, axes.xLabels.join(" "));
    const curve = curves[ADC_COLOR[2]];
    for (const [f, level] of tones) {
      const p = peakNear(curve, axes, f, 15);
      assert.ok(Math.abs(p.f - f) < 4, "tone " + f + " MHz seen at " + p.f);
      assert.ok(Math.abs(p.level - level) < 2, "tone " + f + " MHz at " + p.level + " dBFS");
    }
    // Elsewhere the noise floor.
    const floor = peakNear(curve, axes, 3000, 100);
    assert.ok(floor.level < -60, "floor " + floor.level);
  });
});

// Upward crossings of the middle of the columns through their mean, with hysteresis against the
// 500 MHz ripple: their x values.
function upwardCrossings(curve, axes) {
  const columns = curve.slice().sort((a, b) => a.x - b.x);
  const mid = columns.map((c) => (c.y1 + c.y2) / 2);
  const mean = mid.reduce((s, v) => s + v, 0) / mid.length;
  const swing = (Math.max(...mid) - Math.min(...mid)) / 4;
  const crossings = [];
  let low = false;
  for (let i = 0; i < columns.length; i++) {
    if (mid[i] > mean + swing)
      low = true;  // page y grows downward: below the mean
    else if (low && mid[i] < mean - swing) {
      crossings.push(axes.x.toValue(columns[i].x));
      low = false;
    }
  }
  return crossings;
}

test("a time graph shows the 20 MHz tone with its 50 ns period", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Time", ["ADC D"]);
    await goToGraphs(page);
    await curvesOf(page, [ADC_COLOR[3]]);
    const axes = await readAxes(page);
    assert.ok(axes.xLabels.includes("0") && axes.xLabels.includes("1"), axes.xLabels.join(" "));
    // The first frames may come before the first capture has filled its memory.
    let crossings = [];
    await waitFor(async () => {
      crossings = upwardCrossings((await readCurves(page))[ADC_COLOR[3]] || [], axes);
      return crossings.length >= 20;
    }, 30000, "a waveform of 20 periods");
    await screenshot(page, "graphs_time.png");
    assert.ok(!(await visibleTexts(page)).includes("No Trigger"));
    assert.ok(crossings.length >= 20, crossings.length + " periods");
    const period = (crossings[crossings.length - 1] - crossings[0]) / (crossings.length - 1);
    assert.ok(Math.abs(period / 0.05 - 1) < 0.02, "period " + period + " us");
  });
});

// The looped-back DAC's noise reaches ADC A through 2 ns of cable and ADC B through 50 ns.
test("a group delay graph from ADC A to ADC B shows the cable difference", async () => {
  await withApp(async (app, page) => {
    // The generator's noise at -11 dBFS Gaussian, as its menu would set it: word 0 of the
    // noise registers, in the virtual board's physical memory.
    const fd = fs.openSync(path.join(app.boardDir, "physmem"), "r+");
    const word = Buffer.alloc(4);
    word.writeUInt32LE(0x80000000);
    fs.writeSync(fd, word, 0, 4, 0xA0050000);
    fs.closeSync(fd);

    await newGraph(page, "Band 1 Xfer Group Delay", ["ADC B"]);
    await goToGraphs(page);
    let status = null;
    await waitFor(async () => {
      const t = (await shownTexts(page)).find((s) => s.text.includes("Average delay"));
      status = t ? t.text : null;
      const m = status && /Average delay (-?[\d.]+)ns/.exec(status);
      return m && Math.abs(parseFloat(m[1]) - 48) < 0.1;
    }, 60000, "the average delay near 48 ns (last: " + status + ")");
    await page.waitForTimeout(1000);
    await screenshot(page, "graphs_group_delay.png");
    const axes = await readAxes(page);
    const curves = await readCurves(page);
    const measured = curves[ADC_COLOR[1]];
    assert.ok(measured && measured.length > 100, "the measured curve in ADC B's colour");
    // Over the middle of the band the columns sit at 48 ns.
    const middle = measured.filter((c) => {
      const f = axes.x.toValue(c.x);
      return f > 800 && f < 1600;
    }).map((c) => axes.y.toValue((c.y1 + c.y2) / 2)).sort((a, b) => a - b);
    const median = middle[Math.floor(middle.length / 2)];
    assert.ok(Math.abs(median - 48) < 1, "median delay " + median + " ns");
  });
});

test("six graphs share the screen in a grid; a graph without sources is left only by deleting it", async () => {
  await withApp(async (app, page) => {
    const sources = ["ADC A", "ADC B", "ADC C", "ADC D", "ADC C", "ADC D"];
    for (const s of sources)
      await newGraph(page, "Band 1", [s]);
    await goToGraphs(page);
    await page.waitForTimeout(3000);
    await screenshot(page, "graphs_six.png");
    const titles = (await shownTexts(page)).filter((t) => t.text.trim().endsWith("Band 1"));
    assert.strictEqual(titles.length, 6, titles.map((t) => t.text).join(" | "));
    // A grid: every title on one of a few rows and columns that hold them all once.
    const columns = new Set(titles.map((t) => Math.round(t.x / 20)));
    const rows = new Set(titles.map((t) => Math.round(t.y / 20)));
    // The pane's cells are wide (19 : 6): two columns of three come closest.
    assert.strictEqual(columns.size, 2, columns.size + " columns, " + rows.size + " rows");
    assert.strictEqual(rows.size, 3);
    const places = new Set(titles.map((t) => Math.round(t.x / 20) + "," + Math.round(t.y / 20)));
    assert.strictEqual(places.size, 6);
    assert.strictEqual(Object.keys(await readCurves(page)).length, 4);

    // A seventh graph without a source holds the menu: another tab brings the dialog.
    await page.mouse.click(20, 20);
    await waitForText(page, "New Graph");
    await clickText(page, "New Graph");
    await waitForText(page, "Graph 6");
    await clickText(page, "Go to Graphs");
    await waitForText(page, "Please select sources to graph, or delete the graph.");
    await screenshot(page, "graphs_leave_refused.png");
    await clickText(page, "OK");
    await page.waitForTimeout(500);
    assert.ok((await visibleTexts(page)).includes("Graph Type"));
    await clickText(page, "Go to Graphs");
    await waitForText(page, "Please select sources to graph, or delete the graph.");
    await clickText(page, "OK");
    await clickText(page, "Delete");
    await waitFor(async () => !(await shownTexts(page)).some((t) => t.text === "Graph 6"), 10000,
      "Graph 6 to go");
    await goToGraphs(page);
    await page.waitForTimeout(2000);
    const again = (await shownTexts(page)).filter((t) => t.text.trim().endsWith("Band 1"));
    assert.strictEqual(again.length, 6);
  });
});

// The fabric stopped in its tracks (a lost clock, a hung design): the FFT engine completes
// nothing. The program says so once, every spectrum graph says its data are stale while the
// curves stand still, and all goes on when the engine answers again.
test("an FFT engine that stops completing: one line, graphs marked stale, and all resumes", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC C"]);
    await goToGraphs(page);
    const STALE = "Data stale: the FFT engine is not completing";
    const exported = async () => (await httpGet(app, "/export/graph/0.csv")).body;
    await waitFor(async () => (await exported()).split("\r\n").length > 8000, 60000,
      "the graph's curve");
    const fabric = Number(fs.readFileSync(path.join(app.boardDir, "fabric.pid"), "utf8"));
    // Should this test end while the fabric is stopped, a watcher lets it go on (and so end with
    // its owner, this test).
    const watch = "while kill -0 " + process.pid + " 2>/dev/null; do sleep 0.2; done; kill -CONT " + fabric;
    const watcher = spawn("sh", ["-c", watch], { detached: true, stdio: "ignore" });
    watcher.unref();
    process.kill(fabric, "SIGSTOP");
    try {
      await waitForText(page, STALE, 30000);
      const held = await exported();
      await page.waitForTimeout(2000);
      assert.strictEqual(await exported(), held, "the curves stand still");
      await screenshot(page, "graphs_engine_stalled.png");
    } finally {
      process.kill(fabric, "SIGCONT");
      watcher.kill();
    }
    await waitFor(async () => !(await visibleTexts(page)).includes(STALE), 30000, "the stale line to go");
    const before = await exported();
    await waitFor(async () => (await exported()) !== before, 30000, "the curves to move again");
    const lines = (text) => occurrences(app.output(), text);
    assert.strictEqual(lines("FFT engine not completing; spectra are held\n"), 1, app.output());
    assert.strictEqual(lines("FFT engine completing again; spectra resume\n"), 1, app.output());
    assert.strictEqual(lines("Timout for analyzing data"), 0, app.output());
  });
});
