// The browser's cost per frame with a waterfall beside three spectra (of four curves each) at
// 1920 x 1080 in headless chromium, against four spectra, measured with graph_frame_rate.js's
// probes. Run by hand after building: node bench/web/waterfall_frame_rate.js [seconds]
// Prints, for each layout: frames per second, bytes per frame, QevApp's and the browser's CPU per
// frame with the test driver, then with a chromium that runs without it.
"use strict";
const path = require("node:path");
const h = require(path.join(__dirname, "../../tests/browser/qev_harness.js"));
const g = require(path.join(__dirname, "../../tests/browser/graph_page.js"));
const { countWire, measure, measurePlainBrowser } = require(path.join(__dirname, "graph_frame_rate.js"));

const SECONDS = Number(process.argv[2] || 20);
const SOURCES = ["ADC A", "ADC B", "ADC C", "ADC D"];

// One layout on a QevApp of its own: `last` is the fourth graph's type and sources.
async function layout(name, last) {
  const app = await h.startQevApp(path.join(__dirname, "../../tests/browser/graphs.config"));
  const browser = await h.startBrowser();
  let browserClosed = false;
  try {
    await browser.context.addInitScript(countWire);
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1920, height: 1080 });
    await page.goto(app.url);
    await h.waitForText(page, "Qev App");
    await g.openMenu(page);
    for (let k = 0; k < 3; k++)
      await g.newGraph(page, "Band 1", SOURCES);
    await g.newGraph(page, last.type, last.sources);
    await g.goToGraphs(page);
    await page.waitForTimeout(5000);
    await h.screenshot(page, "bench_" + name.replace(/ /g, "_") + ".png");
    console.log(name + ", one browser:", JSON.stringify(await measure(app, page, SECONDS)));
    await browser.close();
    browserClosed = true;
    console.log(name + ", chromium without the test driver:", JSON.stringify(await measurePlainBrowser(app, SECONDS)));
  } finally {
    if (!browserClosed)
      await browser.close();
    await app.stop();
  }
}

(async () => {
  await layout("three spectra and a waterfall", { type: "Band 1 Waterfall", sources: ["ADC C"] });
  await layout("four spectra", { type: "Band 1", sources: SOURCES });
})();
