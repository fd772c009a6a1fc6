// A waterfall in a browser beside a spectrum of the same input (graphs.config: ADC C has tones at
// 1200 MHz and, aliased, 1315.2 MHz): its rows arrive and scroll down the picture, the tone is a
// bright column where the axis puts 1200 MHz over a dark floor, a browser that joins late or is
// resized gets the visible history at once, and the graph acknowledgements keep flowing; the
// monitor's picture is saved to be looked at.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const path = require("node:path");
const { withApp, waitFor, waitForText, screenshot, board, saveMonitor } = require("./qev_harness.js");
const { openMenu, newGraph, goToGraphs, readAxes } = require("./graph_page.js");

const CONFIG = path.join(__dirname, "graphs.config");

// Counts in the page the graph counts received (105 and 111 share them) and acknowledged.
function countAcknowledgements() {
  window.__graphs = { last_received: 0, acknowledged: 0, last_acknowledged: 0 };
  const Real = window.WebSocket;
  window.WebSocket = class extends Real {
    constructor(...a) {
      super(...a);
      this.addEventListener("message", (e) => {
        if (!(e.data instanceof ArrayBuffer) || e.data.byteLength < 8)
          return;
        const v = new DataView(e.data), type = v.getInt32(0, true);
        if (type === 105 && e.data.byteLength >= 60)
          window.__graphs.last_received = v.getInt32(56, true);
        if (type === 111 && e.data.byteLength >= 44)
          window.__graphs.last_received = v.getInt32(40, true);
      });
    }
    send(data) {
      if (data instanceof ArrayBuffer && data.byteLength >= 12 && new DataView(data).getInt32(0, true) === 1501) {
        window.__graphs.acknowledged++;
        window.__graphs.last_acknowledged = new DataView(data).getInt32(8, true);
      }
      super.send(data);
    }
  };
}

// The shown waterfall canvas: its place and size, the rows put so far, the rows holding a
// picture and the lowest of them, and the colour of the top row at page x values `xs`.
async function readWaterfall(page, xs = []) {
  return page.evaluate((xs) => {
    const canvas = document.querySelector("body > svg:last-of-type foreignObject.waterfall canvas");
    if (!canvas)
      return null;
    const r = canvas.getBoundingClientRect();
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let filled = 0, lowest = -1, top = -1;
    for (let y = 0; y < canvas.height; y++) {
      let any = false;
      for (let x = 0; x < canvas.width && !any; x += 4)
        any = data[4 * (y * canvas.width + x) + 3] !== 0;
      if (any) {
        filled++;
        lowest = y;
        if (top < 0)
          top = y;
      }
    }
    const colours = xs.map((px) => {
      const x = Math.round(px - r.left), y = Math.max(top, 0);
      const i = 4 * (y * canvas.width + Math.min(Math.max(x, 0), canvas.width - 1));
      return [data[i], data[i + 1], data[i + 2], data[i + 3]];
    });
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: canvas.width,
      height: canvas.height, rows_put: canvas.rows_put, filled, lowest, top_row: top, colours };
  }, xs);
}

const graphsOf = (page) => page.evaluate(() => ({ ...window.__graphs }));

test("a waterfall draws, scrolls, gives late and resized browsers its history, and is acknowledged", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC C"]);
    await newGraph(page, "Band 1 Waterfall", ["ADC C"]);
    await goToGraphs(page);
    await waitFor(async () => ((await readWaterfall(page)) || { filled: 0 }).filled >= 20, 60000,
      "twenty rows of the waterfall");

    // New rows come in at the top and push the picture down.
    const before = await readWaterfall(page);
    assert.strictEqual(before.top_row, 0);
    const acksBefore = await graphsOf(page);
    await page.waitForTimeout(3000);
    const after = await readWaterfall(page);
    assert.ok(after.rows_put > before.rows_put + 10, JSON.stringify({ before, after }));
    assert.ok(after.lowest > before.lowest + 10, "the picture moved down: " + JSON.stringify({ before, after }));
    assert.strictEqual(after.filled, after.lowest + 1, "rows without gaps");

    // The tone is a bright column where the waterfall's x axis (the lower graph's) puts 1200 MHz,
    // over the dark floor at 600 MHz.
    const axes = await readAxes(page, { left: after.left - 250, top: after.top - 10, right: after.right + 10,
      bottom: after.bottom + 80 });
    const tone = axes.x.a + axes.x.b * 1200, floor = axes.x.a + axes.x.b * 600;
    let shown;
    await waitFor(async () => {
      shown = await readWaterfall(page, [tone - 1, tone, tone + 1, floor]);
      const bright = Math.max(...shown.colours.slice(0, 3).map((c) => c[1]));
      return bright > 180 && shown.colours[3][1] < 120;
    }, 20000, "a yellow tone over a dark floor").catch(() => {});
    assert.ok(Math.max(...shown.colours.slice(0, 3).map((c) => c[1])) > 180, JSON.stringify(shown.colours));
    assert.ok(shown.colours[3][1] < 120 && shown.colours[3][3] === 255, JSON.stringify(shown.colours));
    await screenshot(page, "waterfall_beside_spectrum.png");

    // Every graph count the page received was acknowledged, and more keep coming.
    const acks = await graphsOf(page);
    assert.ok(acks.acknowledged > acksBefore.acknowledged + 20, JSON.stringify({ acksBefore, acks }));
    assert.ok(acks.last_received - acks.last_acknowledged <= 2, JSON.stringify(acks));

    // A browser that joins now gets the rows held at once, not one by one.
    const held = (await readWaterfall(page)).filled;
    const late = await page.context().newPage();
    await late.setViewportSize({ width: 1920, height: 1080 });
    await late.goto(app.url, { timeout: 120000 });
    let first = null;
    await waitFor(async () => (first = await readWaterfall(late)) !== null && first.filled > 0, 60000,
      "the waterfall in the late browser");
    assert.ok(first.filled >= held, "late browser: " + first.filled + " rows at first, " + held + " held before");
    assert.ok(first.rows_put <= first.filled + 40, "put in one go: " + JSON.stringify(first));

    // Resized, the plot changes size: the picture comes again whole, at the new size.
    await late.setViewportSize({ width: 1500, height: 900 });
    let resized = null;
    await waitFor(async () => (resized = await readWaterfall(late)) !== null && resized.width !== first.width &&
      resized.filled > 0, 30000, "the waterfall at the new size");
    assert.ok(resized.filled >= Math.min(first.filled, resized.height) - 5,
      "after the resize: " + JSON.stringify({ first, resized }));
    await page.waitForTimeout(2000);
    const later = await readWaterfall(late);
    assert.ok(later.lowest > resized.lowest || later.filled === later.height, JSON.stringify({ resized, later }));
    const lateAcks = await graphsOf(late);
    assert.ok(lateAcks.acknowledged > 10 && lateAcks.last_received - lateAcks.last_acknowledged <= 2,
      JSON.stringify(lateAcks));
    await screenshot(late, "waterfall_resized.png");
    await late.close();

    // The monitor, once plugged in, is in charge and paints the same picture from the same rows.
    board(app, "monitor", "attach");
    await waitFor(() => app.output().includes("Changed to new primary display"), 30000, "the monitor in charge");
    await new Promise((resolve) => setTimeout(resolve, 3000));
    saveMonitor(app, "waterfall_monitor.png");
  }, { config: CONFIG, viewport: { width: 1920, height: 1080 }, ready: async (page) => {
    await page.context().addInitScript(countAcknowledgements);
    await page.reload();
    await openMenu(page);
  }, failureShot: "waterfall_failure.png" });
});

// Each "Go to Graphs" makes the waterfall a new picture; the one before is no longer shown and
// must go with its two plot-sized canvases. The page's nodes, counted after a collection, stay
// where they were.
test("waterfall pictures the frames no longer show are dropped with their canvases", async () => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1 Waterfall", ["ADC C"]);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const nodes = async () => {
      await cdp.send("HeapProfiler.collectGarbage");
      const { metrics } = await cdp.send("Performance.getMetrics");
      return metrics.find((m) => m.name === "Nodes").value;
    };
    const counts = [];
    for (let round = 0; round < 15; round++) {
      await goToGraphs(page);
      await waitFor(async () => ((await readWaterfall(page)) || { filled: 0 }).filled >= 2, 60000,
        "the waterfall drawn");
      counts.push(await nodes());
      await openMenu(page);
      await waitForText(page, "Go to Graphs");
    }
    console.log("page nodes after each round: " + counts.join(" "));
    // Each picture kept held four nodes (two canvases in their holders).
    assert.ok(counts[counts.length - 1] - counts[2] < 20, counts.join(" "));
  }, { config: CONFIG, viewport: { width: 1280, height: 720 }, ready: (page) => openMenu(page),
    failureShot: "waterfall_pictures_failure.png" });
});
