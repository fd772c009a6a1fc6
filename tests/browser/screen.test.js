// The graph screen as a bench user reads it, in a browser and on the virtual monitor side by side
// at 1920 x 1080 (the same layout on both): status lines that never hide the signal, a time trace
// drawn as solid in the browser as on the monitor. The default bench: ADC C sees 1200 MHz at
// -10 dBFS and 3600 MHz at -30 dBFS (folded to 1315.2 MHz).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { startQevApp, startBrowser, waitFor, waitForText, visibleTexts, board, occurrences, screenshot,
  saveMonitor, SCREENSHOTS } = require("./qev_harness.js");
const { shownTexts, clickText, openMenu, newGraph, goToGraphs, readAxes, readCurves, peakNear,
  settledGraph } = require("./graph_page.js");
const { decodePng } = require("./png.js");

const VIEW = { width: 1920, height: 1080 };
const FRAMES = 6;

// One QevApp with the monitor attached and one page of that size, for every case.
let app, browser, page;
test.before(async () => {
  app = await startQevApp();
  board(app, "monitor", "attach");
  await waitFor(() => app.output().includes("Changed to new primary display with width 1920 and height 1080"),
    30000, "the monitor");
  await waitFor(() => app.output().includes("Touchscreen ABS_MT_POSITION_Y Properties"), 30000, "the touch screen");
  browser = await startBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize(VIEW);
  await page.goto(app.url, { timeout: 120000 });
  await waitFor(() => app.output().includes("Demo is Ready."), 60000, "start-up");
});
test.after(async () => {
  if (browser)
    await browser.close();
  if (app)
    await app.stop();
});

async function withFailureNotes(body) {
  try {
    await body();
  } catch (e) {
    await screenshot(page, "screen_failure.png", { bestEffort: true });
    e.message += "\n--- QevApp output (end) ---\n" + app.output().slice(-3000);
    throw e;
  }
}

const channels = (css) => css.match(/[\d.]+/g).slice(0, 3).map(Number);
// Within a step of RGB565 in every channel.
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);

async function browserPicture() {
  return decodePng(await page.screenshot());
}

// The monitor in charge (a tap where the graph screen takes no gesture), its frame once the
// graph is drawn there, then the browser in charge again.
// `frames` pictures 600 ms apart (the trace of an untriggered ADC moves from one to the next).
async function monitorPictures(name, frames = 1) {
  const toMonitor = occurrences(app.output(), "Changed to new primary display");
  board(app, "touch", "tap", "960", "6");
  await waitFor(() => occurrences(app.output(), "Changed to new primary display") > toMonitor, 10000,
    "the monitor to take over");
  await new Promise((r) => setTimeout(r, 1500));
  const pictures = [];
  for (let i = 0; i < frames; i++) {
    if (i > 0)
      await new Promise((r) => setTimeout(r, 600));
    saveMonitor(app, name);
    pictures.push(decodePng(fs.readFileSync(path.join(SCREENSHOTS, name))));
  }
  const toBrowser = occurrences(app.output(), "Changed to new primary display");
  await page.mouse.click(960, 6);
  await waitFor(() => occurrences(app.output(), "Changed to new primary display") > toBrowser, 10000,
    "the browser to take over");
  await page.waitForTimeout(1000);
  return pictures;
}

// Pixels of the colour inside the plot the axes bound.
function countIn(picture, rgb, box) {
  let n = 0;
  for (let y = box.top; y < box.bottom; y++)
    for (let x = box.left; x < box.right; x++)
      n += near(picture.rgb(x, y), rgb);
  return n;
}

function plotBox(axes) {
  const top = Math.min(...axes.yLabels.map((v) => axes.y.a + axes.y.b * parseFloat(v)));
  return { left: Math.ceil(axes.plotLeft) + 3, top: Math.ceil(top) + 2, right: Math.floor(axes.x.a +
    axes.x.b * parseFloat(axes.xLabels[axes.xLabels.length - 1])) - 2, bottom: Math.floor(axes.plotBottom) - 12 };
}

test("with ADC Metrics on, the -10 dBFS tone is drawn up to its level in the browser and on the monitor", () =>
  withFailureNotes(async () => {
    await openMenu(page);
    await newGraph(page, "Band 1", ["ADC C"]);
    await clickText(page, "ADC Metrics");
    await goToGraphs(page);
    const { axes, curves } = await settledGraph(page, (a, c) => {
      const curve = Object.values(c)[0];
      return [peakNear(curve, a, 1200, 5).level];
    }, { tolerance: 0.3 });
    const [css, columns] = Object.entries(curves)[0];
    const colour = channels(css);
    const tone = columns.filter((c) => Math.abs(axes.x.toValue(c.x) - 1200) < 5)
      .reduce((best, c) => (c.y1 < best.y1 ? c : best));
    assert.ok(Math.abs(axes.y.toValue(tone.y1) + 10) < 1, "the tone's column reaches " + axes.y.toValue(tone.y1));

    // The status lines stand above the plot, clear of its top edge and of the y tick labels.
    const texts = await shownTexts(page);
    const plotTop = Math.min(...axes.yLabels.map((v) => axes.y.a + axes.y.b * parseFloat(v)));
    const status = texts.filter((t) => /^(ADC C  |SNR |SFDR )/.test(t.text));
    assert.ok(status.length >= 2, JSON.stringify(texts.map((t) => t.text)));
    for (const t of status)
      assert.ok(t.bottom <= plotTop + 1, t.text + " reaches down to " + t.bottom + ", the plot starts at " + plotTop);

    // The tone's line in the colour of its curve, from its level ten decibels down, as a user
    // sees it on either screen.
    const x = Math.round(tone.x), from = Math.ceil(tone.y1) + 1, to = Math.round(axes.y.a + axes.y.b * -20);
    const drawn = (picture) => {
      let rows = 0;
      for (let y = from; y <= to; y++)
        rows += [x - 1, x, x + 1].some((px) => near(picture.rgb(px, y), colour));
      return rows;
    };
    const inBrowser = await browserPicture();
    await screenshot(page, "screen_metrics.png");
    assert.ok(drawn(inBrowser) >= to - from, "browser: " + drawn(inBrowser) + " of " + (to - from + 1) + " rows");
    const [onMonitor] = await monitorPictures("screen_metrics_monitor.png");
    assert.ok(drawn(onMonitor) >= to - from, "monitor: " + drawn(onMonitor) + " of " + (to - from + 1) + " rows");

    // The run corner says the curves run, and once a DAC output is on, which.
    assert.ok((await visibleTexts(page)).includes("RUN"));
    await page.mouse.click(20, 20);
    await openMenu(page);
    await clickText(page, "DAC Control");
    await clickText(page, "DAC B");
    await clickText(page, "Sine");
    await goToGraphs(page);
    await waitForText(page, "RF on: DAC B", 20000);
    await screenshot(page, "screen_badges.png");
    await page.mouse.click(20, 20);
    await openMenu(page);
    await clickText(page, "DAC Control");
    await clickText(page, "DAC B");
    await clickText(page, "Sine");  // off again
    await clickText(page, "Graph Setup");
    await goToGraphs(page);
  }));

test("a time trace zoomed to 12 ns is drawn as solid in the browser as on the monitor", () =>
  withFailureNotes(async () => {
    await page.mouse.click(20, 20);
    await openMenu(page);
    await clickText(page, "Graph Setup");
    await clickText(page, "Graph 0");
    await clickText(page, "Delete");
    await newGraph(page, "Time", ["ADC C"]);
    await goToGraphs(page);
    let axes = await settledGraph(page, (a, c) => (Object.values(c)[0]?.length > 10 ? [a.x.b] : false),
      { tolerance: 1e-3 }).then((r) => r.axes);
    // Zoomed in about the plot's middle until 12 ns span it.
    const span = () => {
      const box = plotBox(axes);
      return Math.abs(axes.x.toValue(box.right) - axes.x.toValue(box.left)) * 1000;
    };
    const centre = Math.round((plotBox(axes).left + plotBox(axes).right) / 2);
    const middle = Math.round((plotBox(axes).top + plotBox(axes).bottom) / 2);
    for (let i = 0; i < 40 && span() > 13; i++) {
      await page.mouse.move(centre, middle);
      await page.mouse.wheel(0, -100);
      await page.waitForTimeout(150);
      if (i % 5 === 4 || span() < 40)
        axes = (await settledGraph(page, (a) => [a.x.b], { tolerance: 1e-6 })).axes;
    }
    axes = (await settledGraph(page, (a) => [a.x.b], { tolerance: 1e-6 })).axes;
    assert.ok(span() > 9 && span() < 15, "span " + span() + " ns");
    await page.waitForTimeout(1500);
    const curves = await readCurves(page);
    const colour = channels(Object.keys(curves)[0]);
    // Averaged over a few frames: the trace of ADC C, which does not trigger the capture, takes
    // another phase in each.
    const box = plotBox(axes);
    let inBrowser = 0;
    for (let i = 0; i < FRAMES; i++) {
      inBrowser += countIn(await browserPicture(), colour, box) / FRAMES;
      await page.waitForTimeout(600);
    }
    await screenshot(page, "screen_time_12ns.png");
    let onMonitor = 0;
    for (const picture of await monitorPictures("screen_time_12ns_monitor.png", FRAMES))
      onMonitor += countIn(picture, colour, box) / FRAMES;
    console.log("time trace at 12 ns: browser " + inBrowser + " pixels, monitor " + onMonitor);
    assert.ok(onMonitor > 5000, "the monitor draws " + onMonitor);
    assert.ok(Math.abs(inBrowser - onMonitor) <= 0.1 * onMonitor,
      "browser " + inBrowser + " pixels, monitor " + onMonitor);
  }));
