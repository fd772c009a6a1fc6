// The signal generator set up in a browser as a user would, by clicks in the DAC menu and digits
// on its keypad, with a band 1 spectrum of ADC A running: DAC B is looped back to ADC A
// (graphs.config), so the tone shows in the drawn spectrum at the frequency typed.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const path = require("node:path");
const { withApp, waitForText, waitFor, screenshot } = require("./qev_harness.js");
const { shownTextPoint, clickText, openMenu, newGraph, goToGraphs, readAxes, readCurves, peakNear } =
  require("./graph_page.js");

const CONFIG = path.join(__dirname, "graphs.config");
const ADC_A = "rgba(248,0,0,1)";
// The bench's loop from the DAC to the ADC loses 10 dB: a 0 dBFS sine reads -10 dBFS.
const TONE_DBFS = -10;

test("a tone typed into the DAC menu shows in the running spectrum at its frequency", async (t) => {
  await withApp(async (app, page) => {
    await newGraph(page, "Band 1", ["ADC A"]);
    await goToGraphs(page);
    await waitFor(async () => ((await readCurves(page))[ADC_A] || []).length > 100, 30000,
      "ADC A's spectrum");
    // The generator starts silent: once the first results are in, only the floor.
    let axes, quiet;
    await waitFor(async () => {
      axes = await readAxes(page);
      quiet = peakNear((await readCurves(page))[ADC_A], axes, 1550, 100);
      return quiet.level < -60;
    }, 30000, "the floor in ADC A's spectrum");

    await page.mouse.click(20, 20);
    await waitForText(page, "DAC Control");
    await clickText(page, "DAC Control");
    await clickText(page, "DAC B");
    await clickText(page, "Sine");
    // The frequency box's MHz row opens its keypad: 1550, then the MHz key.
    await clickText(page, "1000");
    await waitForText(page, "no change");
    for (const digit of ["1", "5", "5", "0"])
      await clickText(page, digit);
    // Where the last two keys are, found before the clicks so that they follow each other
    // without a pause.
    const mhz = await shownTextPoint(page, "MHz");
    const goTo = await shownTextPoint(page, "Go to Graphs");
    // The page notes the time of the first drawing that shows the tone above the floor beside
    // it, on the axes the graph had (a new graph of the same configuration is laid out alike).
    // Asking for the floor beside the tone as well keeps any drawing without a measured floor
    // from counting.
    await page.evaluate((w) => {
      window.toneSeenAt = null;
      const shows = () => {
        let tone = false, floor = false;
        for (const canvas of document.querySelectorAll("body > svg:last-of-type foreignObject.plot canvas")) {
          for (const c of canvas.curves) {
            if (c.color !== w.color)
              continue;
            for (const [start, end] of c.runs)
              for (let k = start; k < end; k++) {
                const x = c.xs[k], top = Math.min(c.lows[k], c.highs[k]), bottom = Math.max(c.lows[k], c.highs[k]);
                if (Math.abs(x - w.toneX) < w.near && top < w.toneY)
                  tone = true;
                if (Math.abs(x - w.besideX) < w.near && bottom > w.floorY)
                  floor = true;
              }
          }
        }
        return tone && floor;
      };
      // Checked at every drawing of the page: a new frame of curves changes the canvases'
      // pictures, not the page's elements.
      const check = () => {
        if (shows())
          window.toneSeenAt = Date.now();
        else
          requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, { color: ADC_A, near: 4 * axes.x.b, toneX: axes.x.a + axes.x.b * 1550,
      besideX: axes.x.a + axes.x.b * 1450, toneY: axes.y.a + axes.y.b * (TONE_DBFS - 10),
      floorY: axes.y.a + axes.y.b * -60 });
    const changed = Date.now();
    await page.mouse.click(mhz.x, mhz.y);
    const left = Date.now();
    await page.mouse.click(goTo.x, goTo.y);

    let seenAt = null;
    await waitFor(async () => (seenAt = await page.evaluate(() => window.toneSeenAt)) !== null,
      30000, "the 1550 MHz tone in ADC A's spectrum");
    const afterChange = seenAt - changed, afterGraphs = seenAt - left;
    t.diagnostic("tone shown " + afterChange + " ms after the MHz key, " + afterGraphs +
      " ms after \"Go to Graphs\"");
    const now = await readAxes(page);
    const seen = { peak: peakNear((await readCurves(page))[ADC_A], now, 1550, 10) };
    await screenshot(page, "generator_tone.png");
    assert.ok(Math.abs(seen.peak.f - 1550) < 3, "tone seen at " + seen.peak.f + " MHz");
    assert.ok(Math.abs(seen.peak.level - TONE_DBFS) < 3, "tone at " + seen.peak.level + " dBFS");
    // Within a second on an idle board; this shared machine may take longer.
    assert.ok(afterChange < 4000, "the tone took " + afterChange + " ms");
    // The 1000 MHz the sine started at is gone.
    const old = peakNear((await readCurves(page))[ADC_A], await readAxes(page), 1000, 10);
    assert.ok(old.level < -60, "still at 1000 MHz: " + JSON.stringify(old));
  }, { config: CONFIG, viewport: { width: 1920, height: 1080 }, ready: openMenu,
    failureShot: "generator_failure.png" });
});
