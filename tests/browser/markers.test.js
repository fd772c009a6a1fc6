// Markers in a browser on a bench whose tones are known (markers.config): placed by holding the
// mouse button or a finger on a tone, read in the status lines and in the graph's CSV export,
// walked from peak to peak from the graph's setup entry, following a tone the generator moves,
// and giving a time graph's period as 1/delta.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const path = require("node:path");
const { withApp: withQevApp, waitForText, waitFor, screenshot, httpGet } = require("./qev_harness.js");
const { shownTexts, shownTextPoint, clickText, openMenu, newGraph, goToGraphs, readAxes, readCurves, pixel,
  mouseHold } = require("./graph_page.js");

const CONFIG = path.join(__dirname, "markers.config");
const BIN_MHZ = 4915.2 / 16384;

const withApp = (body, name) => withQevApp(body, { config: CONFIG, touch: true,
  viewport: { width: 1920, height: 1080 }, ready: openMenu, failureShot: name + "_failure.png" });

// The marker section of Graph 0's export: per marker its number, curve, x, y and delta to
// marker 1.
async function exportedMarkers(app) {
  const answer = await httpGet(app, "/export/graph/0.csv");
  assert.strictEqual(answer.status, 200);
  const parts = answer.body.split("\r\n\r\n");
  if (parts.length < 2)
    return [];
  const rows = parts[1].split("\r\n").filter((l) => l.length);
  assert.match(rows[0], /^Marker,Curve,/);
  return rows.slice(1).map((l) => {
    const f = l.split(",");
    return { number: +f[0], curve: f[1], x: +f[2], y: +f[3], dx: f[4] === "" ? NaN : +f[4],
      dy: f[5] === "" ? NaN : +f[5] };
  });
}

// The markers once `ready(markers)` holds for two reads a second apart (the averages settle).
async function settledMarkers(app, page, ready, what) {
  let last = null, markers = [];
  await waitFor(async () => {
    markers = await exportedMarkers(app);
    const ok = ready(markers) && last && ready(last) && markers.every((m, i) => last[i] &&
      Math.abs(m.x - last[i].x) < BIN_MHZ / 20 && Math.abs(m.y - last[i].y) < 0.05);
    last = markers;
    if (!ok)
      await page.waitForTimeout(1000);
    return ok;
  }, 60000, what).catch(() => {});
  return markers;
}

function near(actual, expected, tolerance, what) {
  assert.ok(Math.abs(actual - expected) <= tolerance, what + ": " + actual + ", expected " + expected +
    " ± " + tolerance);
}

async function touchHold(page, x, y) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  await page.waitForTimeout(1200);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
  await page.waitForTimeout(300);
}

async function axesWithCurve(page) {
  await waitFor(async () => Object.values(await readCurves(page)).some((c) => c.length > 100), 30000,
    "a curve");
  return readAxes(page);
}

test("markers placed by mouse and finger read the tones; peak and next peak walk them by level", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC C"]);
    await goToGraphs(page);
    const axes = await axesWithCurve(page);
    // A few pixels beside each tone: the marker finds the tone.
    const a = pixel(axes, 1200.1, -10), b = pixel(axes, 700.2, -25);
    await mouseHold(page, a.x + 2, a.y);
    await touchHold(page, b.x - 2, b.y);
    const m = await settledMarkers(app, page, (l) => l.length === 2, "two markers");
    assert.strictEqual(m.length, 2, JSON.stringify(m));
    near(m[0].x, 1200.1, BIN_MHZ / 10, "marker 1 frequency");
    near(m[0].y, -10, 0.2, "marker 1 level");
    near(m[1].x, 700.2, BIN_MHZ / 10, "marker 2 frequency");
    near(m[1].y, -25, 0.2, "marker 2 level");
    near(m[1].dx, 700.2 - 1200.1, BIN_MHZ / 5, "delta frequency");
    near(m[1].dy, -15, 0.3, "delta level");
    assert.strictEqual(m[0].curve, "ADC C");

    // The status lines show them in the curve's colour.
    let lines = [];
    await waitFor(async () => {
      lines = (await shownTexts(page)).map((t) => t.text).filter((t) => /^M[1-4]  /.test(t));
      return lines.length === 2;
    }, 10000, "two marker lines");
    assert.match(lines[0], /^M1  1200\.\d+ MHz  -\d+\.\d\d dBFS$/);
    assert.match(lines[1], /^M2  700\.\d+ MHz  -\d+\.\d\d dBFS  delta -499\.\d+ MHz  -1\d\.\d\d dB$/);
    await screenshot(page, "markers_spectrum.png");

    // From the setup entry: marker 1 to the highest tone, then down the tones.
    await page.mouse.click(20, 20);
    await waitForText(page, "Next Peak");
    const walk = [];
    await clickText(page, "Clear Markers");
    await clickText(page, "Peak Marker");
    walk.push((await exportedMarkers(app))[0]);
    for (let i = 0; i < 2; i++) {
      await clickText(page, "Next Peak");
      walk.push((await exportedMarkers(app))[0]);
    }
    await screenshot(page, "markers_setup.png");
    const expected = [[1200.1, -10], [700.2, -25], [1800.05, -40]];
    walk.forEach((w, i) => {
      near(w.x, expected[i][0], BIN_MHZ / 10, "peak " + i + " frequency");
      near(w.y, expected[i][1], 0.2, "peak " + i + " level");
    });
    // They are remembered: the graph made again by "Go to Graphs" shows marker 1 where it was.
    await goToGraphs(page);
    const again = await settledMarkers(app, page, (l) => l.length === 1, "the remembered marker");
    near(again[0].x, 1800.05, BIN_MHZ / 10, "remembered marker");
  }, "markers_spectrum");
});

test("a marker follows a tone the generator moves", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC A"]);
    await clickText(page, "DAC Control");
    await clickText(page, "DAC B");
    await clickText(page, "Sine");
    await goToGraphs(page);
    const axes = await axesWithCurve(page);
    const p = pixel(axes, 1000, -10);
    await touchHold(page, p.x + 3, p.y);
    let m = await settledMarkers(app, page, (l) => l.length === 1 && Math.abs(l[0].x - 1000) < 1,
      "a marker on the 1000 MHz tone");
    near(m[0].x, 1000, BIN_MHZ / 10, "marker on the tone");
    const level = m[0].y;

    // 1000.4 MHz, typed into the DAC menu.
    await page.mouse.click(20, 20);
    await waitForText(page, "DAC Control");
    await clickText(page, "DAC Control");
    await clickText(page, "1000");
    await waitForText(page, "no change");
    for (const digit of ["1", "0", "0", "0", ".", "4"])
      await clickText(page, digit);
    await clickText(page, "MHz");
    await goToGraphs(page);
    m = await settledMarkers(app, page, (l) => l.length === 1 && Math.abs(l[0].x - 1000.4) < 0.1,
      "the marker at 1000.4 MHz");
    near(m[0].x, 1000.4, BIN_MHZ / 10, "marker after the move");
    near(m[0].y, level, 0.2, "level after the move");
    await screenshot(page, "markers_generator.png");
  }, "markers_generator");
});

test("two markers a period apart on a time graph give the tone's frequency as 1/delta", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Time", ["ADC D"]);
    await goToGraphs(page);
    let axes = await axesWithCurve(page);
    // Zoom x about 0.1 us until about four periods of the 20 MHz tone fill the plot.
    await page.mouse.move(Math.round(axes.x.a + axes.x.b * 0.1), Math.round(axes.plotBottom - 10));
    for (let i = 0; i < 12; i++) {
      await page.mouse.wheel(0, -100);
      await page.waitForTimeout(150);
    }
    await waitFor(async () => {
      axes = await readAxes(page).catch(() => null);
      return axes && Math.abs(axes.x.toValue(axes.x.a + 1000) - axes.x.toValue(axes.x.a)) < 0.3;
    }, 20000, "the zoomed time axis");
    await page.waitForTimeout(1000);
    axes = await readAxes(page);
    const t1 = axes.x.toValue(axes.plotLeft + 200);
    const y = Math.round(axes.y.a + axes.y.b * 0);
    await mouseHold(page, Math.round(axes.x.a + axes.x.b * t1), y);
    await touchHold(page, Math.round(axes.x.a + axes.x.b * (t1 + 0.05)), y);
    const m = await settledMarkers(app, page, (l) => l.length === 2, "two markers");
    assert.strictEqual(m.length, 2, JSON.stringify(m));
    near(1 / m[1].dx, 20, 0.2, "1/delta in MHz");
    let line = null;
    await waitFor(async () => {
      line = (await shownTexts(page)).map((t) => t.text).find((t) => t.startsWith("M2  "));
      return line && /1\/delta/.test(line);
    }, 10000, "marker 2's line");
    const f = /1\/delta ([\d.]+) MHz/.exec(line);
    assert.ok(f, line);
    near(parseFloat(f[1]), 20, 0.2, "1/delta shown");
    await screenshot(page, "markers_time.png");
  }, "markers_time");
});
