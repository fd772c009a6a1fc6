// Readouts and data export in a browser on a bench whose figures are known (readouts.config):
// the status lines are read as a user reads them, and the CSV is fetched as the browser would.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { withApp: withQevApp, waitForText, waitFor, screenshot, httpGet } = require("./qev_harness.js");
const { shownTexts, clickText, openMenu, newGraph, goToGraphs } = require("./graph_page.js");

const CONFIG = path.join(__dirname, "readouts.config");
const RATE_MHZ = 4915.2;
const BIN_MHZ = RATE_MHZ / 65536;

// The bench's QevApp, one full-size page on it with the menu open.
const withApp = (body) => withQevApp(body, { config: CONFIG, viewport: { width: 1920, height: 1080 },
  ready: openMenu, failureShot: "readouts_failure.png" });

// The status lines shown now, each split into its numbers.
async function statusLines(page) {
  return (await shownTexts(page)).map((t) => t.text).filter((t) =>
    /^(ADC [A-D]  |SNR |SFDR )/.test(t));
}

// The readout of one ADC: the figures of its block of lines, once they have settled (two reads
// a second apart agree within `settle`).
async function readout(page, adc, settle = 0.2) {
  let last = null, figures = null;
  await waitFor(async () => {
    const lines = await statusLines(page);
    const at = lines.findIndex((l) => l.startsWith(adc + "  "));
    if (at < 0)
      return false;
    const block = [lines[at]];
    for (let i = at + 1; i < lines.length && !lines[i].startsWith("ADC "); i++)
      block.push(lines[i]);
    const text = block.join("  ");
    const number = (re) => { const m = text.match(re); return m ? parseFloat(m[1]) : NaN; };
    figures = {
      text,
      fundamental: number(/^ADC .  (-?[\d.]+) MHz/),
      level: number(/^ADC .  [-\d.]+ MHz  (-?[\d.]+) dBFS/),
      peak: number(/Peak (-?[\d.]+) MHz/),
      peakLevel: number(/Peak [-\d.]+ MHz  (-?[\d.]+) dBFS/),
      snr: number(/SNR (-?[\d.]+) dB/),
      sinad: number(/SINAD (-?[\d.]+) dB/),
      enob: number(/ENOB (-?[\d.]+) bits/),
      sfdr: number(/SFDR (-?[\d.]+) dBc/),
      spur: number(/dBc at (-?[\d.]+) MHz/),
      thd: number(/THD (-?[\d.]+) dB/),
      nsd: number(/NSD (-?[\d.]+) dBFS\/Hz/),
    };
    const settled = last && ["level", "snr", "sfdr", "peakLevel"].every((k) =>
      Number.isNaN(figures[k]) || Math.abs(figures[k] - last[k]) <= settle);
    last = figures;
    if (!settled)
      await page.waitForTimeout(1000);
    return settled;
  }, 90000, "a settled readout of " + adc);
  return figures;
}

// The rows of a CSV export: the header's names and the numbers of each row.
function parseCsv(text) {
  const lines = text.split("\r\n");
  assert.strictEqual(lines.pop(), "", "the last row ends the text");
  return { names: lines[0].split(","), rows: lines.slice(1).map((l) => l.split(",").map(Number)) };
}

// The row where a column is highest.
function highestRow(rows, column) {
  return rows.reduce((best, r) => (r[column] > best[column] ? r : best), rows[0]);
}

function checkExport(csv) {
  assert.deepStrictEqual(csv.names, ["MHz", "ADC A", "ADC B"]);
  assert.strictEqual(csv.rows.length, 32768);
  csv.rows.forEach((r, i) => {
    assert.strictEqual(r.length, 3, "row " + i);
    assert.ok(Math.abs(r[0] - i * BIN_MHZ) < 1e-6, "row " + i + " at " + r[0] + " MHz");
  });
  const a = highestRow(csv.rows, 1), b = highestRow(csv.rows, 2);
  near(a[0], 1500, BIN_MHZ, "ADC A's tone row");
  near(a[1], -1, 0.2, "ADC A's tone level");
  near(b[0], 700, BIN_MHZ, "ADC B's tone row");
  near(b[2], -1, 0.2, "ADC B's tone level");
}

function near(actual, expected, tolerance, what) {
  assert.ok(Math.abs(actual - expected) <= tolerance, what + ": " + actual + ", expected " + expected +
    " ± " + tolerance);
}

// Each test keeps to two sources: the engine then serves the same pair every time.
test("ADC Metrics reads the bench's noise and distortion in the status lines", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC A", "ADC B"]);
    await clickText(page, "ADC Metrics");
    await goToGraphs(page);

    // -1 dBFS over -150 dBFS/Hz in 0 ... 2457.6 MHz: SNR 55.1 dB.
    const snr = -1 + 150 - 10 * Math.log10(RATE_MHZ / 2 * 1e6);
    // The second harmonic of 1500 MHz, 3000 MHz, folds to 4915.2 - 3000 MHz.
    for (const [adc, f, spur] of [["ADC A", 1500, RATE_MHZ - 3000], ["ADC B", 700, 1400]]) {
      const m = await readout(page, adc);
      near(m.fundamental, f, BIN_MHZ / 10, adc + " fundamental");
      near(m.level, -1, 0.2, adc + " level");
      near(m.snr, snr, 0.5, adc + " SNR");
      near(m.enob, (snr - 1.76) / 6.02, 0.1, adc + " ENOB");
      near(m.nsd, -150, 0.5, adc + " NSD");
      near(m.sfdr, 70, 0.5, adc + " SFDR");
      near(m.spur, spur, BIN_MHZ, adc + " spur frequency");
      near(m.thd, -70, 0.5, adc + " THD");
      assert.ok(m.sinad < m.snr && m.sinad > m.snr - 0.2, adc + " SINAD " + m.sinad);
    }
    await screenshot(page, "readouts_metrics.png");

    // The graph's curves at full resolution, as CSV.
    const answer = await httpGet(app, "/export/graph/0.csv");
    assert.strictEqual(answer.status, 200);
    assert.match(answer.headers["content-type"], /^text\/csv/);
    checkExport(parseCsv(answer.body));

    // Anything else under /export/ is a plain 404, never the start page.
    for (const where of ["/export/graph/1.csv", "/export/graph/01.csv", "/export/graph/-1.csv",
      "/export/graph/0.csv.html", "/export/graph/0", "/export/graph/99999999999999999999.csv",
      "/export/index.html", "/export/"]) {
      const r = await httpGet(app, where);
      assert.strictEqual(r.status, 404, where);
      assert.match(r.body, /^Not found/, where);
      assert.doesNotMatch(r.body, /<html/i, where);
    }

    // From the instrument's own screen: "Save" in the graph's setup entry downloads it.
    await page.mouse.click(20, 20);
    await waitForText(page, "Save");
    const download = page.waitForEvent("download", { timeout: 30000 });
    await clickText(page, "Save");
    const file = await download;
    assert.strictEqual(file.suggestedFilename(), "graph_0.csv");
    checkExport(parseCsv(fs.readFileSync(await file.path(), "latin1")));
    await screenshot(page, "readouts_setup.png");
  });
});

test("Peak reads a tone between two bins at its level and place", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC C"]);
    await clickText(page, "Peak");
    await goToGraphs(page);
    const c = await readout(page, "ADC C");
    near(c.peak, 1200.0375, BIN_MHZ / 10, "ADC C peak frequency");
    near(c.peakLevel, -20, 0.2, "ADC C peak level");
    assert.ok(Number.isNaN(c.snr), "Peak shows no metrics: " + c.text);
    await screenshot(page, "readouts_peak.png");
  });
});
