// The instrument remembers: a setup made by clicks comes back after the program is killed and
// after "Restart", the generator comes back silent, and an open page reloads by itself once the
// program answers again.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { startQevApp, startBrowser, visibleTexts, waitForText, waitFor, screenshot, occurrences } =
  require("./qev_harness.js");
const { shownTexts, clickText, openMenu, newGraph, goToGraphs, readAxes, readCurves, peakNear, pixel, mouseHold } =
  require("./graph_page.js");

const ADC_C = "rgba(0,64,248,1)";  // 0x021F as the client writes it
// DAC B is the RFSoC4x2's DAC tile 0, the first entry of the converter inventory.
const DAC_B = 0;
const picture = (page, name) => screenshot(page, name, { bestEffort: true });

// Word 5 (sine amplitude, all ones: off) of DAC entry i's generator, and its noise word, read
// from the virtual board's physical memory.
function generatorWords(boardDir, i) {
  const fd = fs.openSync(path.join(boardDir, "physmem"), "r");
  const b = Buffer.alloc(4);
  fs.readSync(fd, b, 0, 4, 0xA0100000 + 0x10000 * i + 0x14);
  const sine = b.readUInt32LE(0);
  fs.readSync(fd, b, 0, 4, 0xA0050000 + 4 * i);
  fs.closeSync(fd);
  return { sine, noise: b.readUInt32LE(0) };
}

// The 1200 MHz tone of the bench's ADC C at -10 dBFS, in the graph the page shows.
async function measuresTheTone(page) {
  let p = null;
  await waitFor(async () => {
    const axes = await readAxes(page).catch(() => null);
    const curve = (await readCurves(page))[ADC_C] || [];
    if (!axes || curve.length < 50)
      return false;
    p = peakNear(curve, axes, 1200, 15);
    return Math.abs(p.level + 10) < 2;
  }, 60000, "the 1200 MHz tone").catch(() => {});
  assert.ok(p && Math.abs(p.f - 1200) < 4 && Math.abs(p.level + 10) < 2, JSON.stringify(p));
}

// Marker 1's status line, once shown.
async function markerLine(page) {
  let line = null;
  await waitFor(async () => {
    line = (await shownTexts(page)).map((t) => t.text).find((t) => /^M1  /.test(t));
    return line;
  }, 30000, "marker 1's line").catch(() => {});
  return line;
}

async function xEnds(page) {
  const axes = await readAxes(page);
  return [axes.xLabels[0], axes.xLabels[axes.xLabels.length - 1]];
}

test("a setup made by clicks comes back after kill -9 and after Restart; the page reloads itself", async () => {
  const apps = [await startQevApp()];
  const browser = await startBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1920, height: 1080 });
    await page.goto(apps[0].url, { timeout: 120000 });
    await waitForText(page, "Qev App", 120000);
    await waitFor(() => apps[0].output().includes("Demo is Ready."), 90000, "start-up");
    await openMenu(page);
    await newGraph(page, "Band 1", ["ADC C"]);
    await clickText(page, "DAC Control");
    await clickText(page, "DAC B");
    await clickText(page, "Sine");
    await waitFor(() => generatorWords(apps[0].boardDir, DAC_B).sine !== 0xFFFFFFFF, 10000, "the sine on");
    await goToGraphs(page);
    await measuresTheTone(page);
    const ends = await xEnds(page);
    // A marker held onto the tone is part of the setup too.
    const at = pixel(await readAxes(page), 1200, -10);
    await mouseHold(page, at.x, at.y);
    assert.match(await markerLine(page), /^M1  1200\.\d+ MHz/);
    const stateFile = path.join(apps[0].boardDir, "qevapp.setup");
    const kept = () => (fs.existsSync(stateFile) ? fs.readFileSync(stateFile, "utf8") : "");
    const markerX = () => +(/graphs shown = yes[^]*marker 1 = curve 1, x ([-0-9.e]+), reach/.exec(kept()) || [])[1];
    await waitFor(() => Math.abs(markerX() - 1200) < 5, 10000, "the state file with the marker")
      .catch(() => assert.fail(kept()));

    // Killed: the page says so and keeps trying; the program back, the page reloads by itself.
    process.kill(-apps[0].child.pid, "SIGKILL");
    await apps[0].exited;
    await waitForText(page, "Graph Connection has Closed.", 10000);
    const loads = [];
    page.on("load", () => loads.push(Date.now()));
    apps.push(await startQevApp(undefined, { again: apps[0] }));
    await waitFor(() => apps[1].output().includes("Demo is Ready."), 120000, "the second start");
    const ready = Date.now();
    assert.match(apps[1].output(), /Setup restored from "[^"]*qevapp.setup": 1 graph\(s\), graphs running\./);
    await waitFor(() => loads.length > 0, 60000, "the page to reload by itself");
    await waitFor(async () => (await readCurves(page))[ADC_C], 60000, "the graph again");
    // The page may reload while the program still starts (its web server comes first).
    const shown = Date.now() - ready;
    console.log("page reloaded " + (loads[0] - ready) + " ms after the program was ready; graph shown " +
      shown + " ms after");
    assert.ok(shown < 5000, "the graph shown " + shown + " ms after the program was ready");
    await measuresTheTone(page);
    assert.deepStrictEqual(await xEnds(page), ends);
    assert.match(await markerLine(page), /^M1  1200\.\d+ MHz/);
    await picture(page, "persistence_after_kill.png");
    // The generator's settings came back, its output did not.
    assert.deepStrictEqual(generatorWords(apps[1].boardDir, DAC_B), { sine: 0xFFFFFFFF, noise: 0 });
    assert.match(fs.readFileSync(stateFile, "utf8"), /\[dac\]\nname = DAC B\n/);

    // "Restart" into another configuration: the same graph again, and the page follows.
    await openMenu(page);
    await clickText(page, "Configuration");
    await clickText(page, "2457.6 MHz");
    await waitForText(page, "Restart to change to this configuration.");
    loads.length = 0;
    await clickText(page, "Restart");
    await waitFor(() => occurrences(apps[1].output(), "Demo is Ready.") === 2, 120000, "the restarted program");
    assert.match(apps[1].output(), /Setup restored from "[^"]*qevapp.setup": 1 graph\(s\), graphs running\./);
    await waitFor(() => loads.length > 0, 60000, "the page to reload after Restart");
    await waitFor(async () => (await visibleTexts(page)).some((t) => t.includes("Band 1")), 60000,
      "the graph after Restart");
    assert.deepStrictEqual(generatorWords(apps[1].boardDir, DAC_B), { sine: 0xFFFFFFFF, noise: 0 });
    await picture(page, "persistence_after_restart.png");
  } finally {
    await browser.close();
    for (const app of apps.reverse())
      await app.stop();
  }
});
