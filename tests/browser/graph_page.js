// What a user of the program sees and does in the page: the texts that are not painted over,
// the curves with their colours, clicks and taps on drawn texts, the menu, and the numbers read
// off the axes.
"use strict";
const assert = require("node:assert");
const { visibleTexts, waitFor, waitForText } = require("./qev_harness.js");

const NUMBER = /^-?\d+(\.\d+)?$/;

// Texts on top, with their boxes: a repaint leaves the old text nodes under its new paint, so
// only those that are the topmost element at their own centre count.
async function shownTexts(page) {
  return page.evaluate(() => {
    const out = [];
    for (const t of document.querySelectorAll("body > svg:last-of-type text")) {
      const r = t.getBoundingClientRect();
      if (r.width === 0 || r.height === 0)
        continue;
      const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      const top = document.elementsFromPoint(cx, cy).find((e) => e.tagName !== "svg" && e.tagName !== "g");
      if (top !== t && !(top && t.contains(top)))
        continue;
      out.push({ text: t.textContent, x: cx, y: cy, left: r.left, right: r.right, top: r.top,
        bottom: r.bottom, fill: t.getAttribute("fill") });
    }
    return out;
  });
}

// Where the shown text is clicked; with several, the one `pick` chooses from those sorted left
// to right (default: the last drawn).
async function shownTextPoint(page, text, { pick = null } = {}) {
  let found = (await shownTexts(page)).filter((t) => t.text === text);
  assert.ok(found.length > 0, "no text \"" + text + "\" shown");
  let t = found[found.length - 1];
  if (pick) {
    found = found.sort((a, b) => a.x - b.x);
    t = pick(found);
  }
  return { x: Math.round(t.left + Math.min(8, (t.right - t.left) / 2)), y: Math.round(t.y) };
}

// Clicks (or taps) the shown text (shownTextPoint), then gives the program time to answer.
async function clickText(page, text, { pick = null, touch = false } = {}) {
  const { x, y } = await shownTextPoint(page, text, { pick });
  if (touch)
    await page.touchscreen.tap(x, y);
  else
    await page.mouse.click(x, y);
  await page.waitForTimeout(400);
}
const rightmost = (list) => list[list.length - 1];
const leftmost = (list) => list[0];

// Centre-left point of the last text drawn with this content (`trim`: ignoring the spaces around
// it), in page pixels, whether or not it is painted over.
async function textPoint(page, text, { trim = false } = {}) {
  const box = await page.evaluate(([wanted, trimmed]) => {
    const found = Array.from(document.querySelectorAll("body > svg:last-of-type text"))
      .filter((t) => (trimmed ? t.textContent.trim() : t.textContent) === wanted).pop();
    if (!found)
      return null;
    const r = found.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  }, [text, trim]);
  assert.ok(box, "no text \"" + text + "\" on the page");
  return { x: Math.round(box.x + Math.min(8, box.w / 2)), y: Math.round(box.y + box.h / 2) };
}

// Clicks (`touch`: taps) the text's textPoint; `pauseMs` is waited after.
async function press(page, text, { touch = false, trim = false, pauseMs = 0 } = {}) {
  const p = await textPoint(page, text, { trim });
  if (touch)
    await page.touchscreen.tap(p.x, p.y);
  else
    await page.mouse.click(p.x, p.y);
  if (pauseMs)
    await page.waitForTimeout(pauseMs);
}

// The menu is built late in start-up: click (`touch`: tap) the corner, and again while it does
// not show; a loaded machine may take seconds to answer a click.
async function openMenu(page, { touch = false, timeoutMs = 120000 } = {}) {
  const shown = async () => (await visibleTexts(page)).includes("Go to Graphs");
  await waitFor(async () => {
    if (await shown())
      return true;
    if (touch)
      await page.touchscreen.tap(20, 20);
    else
      await page.mouse.click(20, 20);
    return waitFor(shown, 10000, "").then(() => true, () => false);
  }, timeoutMs, "the main menu");
}

// A new graph of that type with those sources ("To" sources of a transfer graph are in the
// rightmost list, so each source is clicked where it is rightmost).
async function newGraph(page, type, sources) {
  await clickText(page, "New Graph");
  await waitForText(page, "Graph Type");
  if (type !== "Band 1")
    await clickText(page, type, { pick: leftmost });
  for (const s of sources)
    await clickText(page, s, { pick: rightmost });
}

async function goToGraphs(page) {
  await clickText(page, "Go to Graphs");
  await page.waitForTimeout(500);
}

// A straight line through the tick labels of one axis: pixel = a + b * value.
function fit(points) {
  const n = points.length;
  const mv = points.reduce((s, p) => s + p.v, 0) / n, mp = points.reduce((s, p) => s + p.p, 0) / n;
  let num = 0, den = 0;
  for (const p of points) {
    num += (p.v - mv) * (p.p - mp);
    den += (p.v - mv) * (p.v - mv);
  }
  const b = num / den;
  return { a: mp - b * mv, b, toValue: (px) => (px - (mp - b * mv)) / b };
}

// The axes of the graph whose plot lies inside `area` (page pixels, default the whole page):
// the x tick labels are the row of numbers lowest in the area, the y labels the column of
// numbers right-aligned left of the plot.
async function readAxes(page, area = { left: 0, top: 0, right: 1e9, bottom: 1e9 }) {
  const numbers = (await shownTexts(page)).filter((t) => NUMBER.test(t.text) && t.x >= area.left &&
    t.x < area.right && t.y >= area.top && t.y < area.bottom);
  const rows = new Map(), columns = new Map();
  for (const t of numbers) {
    const row = Math.round(t.y), column = Math.round(t.right);
    rows.set(row, [...(rows.get(row) || []), t]);
    columns.set(column, [...(columns.get(column) || []), t]);
  }
  const xRow = [...rows.entries()].filter(([, l]) => l.length >= 2).sort((a, b) => b[0] - a[0])[0];
  const yColumn = [...columns.entries()].filter(([, l]) => l.length >= 2).sort((a, b) => b[1].length - a[1].length)[0];
  assert.ok(xRow && yColumn, "no axes in " + JSON.stringify(numbers.map((t) => t.text)));
  const xLabels = xRow[1].sort((a, b) => a.x - b.x);
  const yLabels = yColumn[1].sort((a, b) => a.y - b.y);
  return {
    xLabels: xLabels.map((t) => t.text),
    yLabels: yLabels.map((t) => t.text),
    x: fit(xLabels.map((t) => ({ v: parseFloat(t.text), p: t.x }))),
    y: fit(yLabels.map((t) => ({ v: parseFloat(t.text), p: t.y }))),
    plotLeft: Math.max(...yLabels.map((t) => t.right)),
    plotBottom: Math.min(...xLabels.map((t) => t.top)),
  };
}

// The curves drawn in this frame: per colour, the columns (x, top, bottom) in page pixels, as
// the plots' canvases keep them.
async function readCurves(page) {
  return page.evaluate(() => {
    const curves = {};
    for (const canvas of document.querySelectorAll("body > svg:last-of-type foreignObject.plot canvas")) {
      for (const c of canvas.curves) {
        const list = curves[c.color] || (curves[c.color] = []);
        for (const [start, end] of c.runs)
          for (let k = start; k < end; k++)
            list.push({ x: c.xs[k], y1: Math.min(c.lows[k], c.highs[k]), y2: Math.max(c.lows[k], c.highs[k]) });
      }
    }
    return curves;
  });
}

// The highest column of a curve within `width` of x value f: its x value and level.
function peakNear(curve, axes, f, width) {
  let best = null;
  for (const c of curve) {
    const v = axes.x.toValue(c.x);
    if (Math.abs(v - f) <= width && (!best || c.y1 < best.y1))
      best = c;
  }
  assert.ok(best, "no column near " + f);
  return { f: axes.x.toValue(best.x), level: axes.y.toValue(best.y1) };
}

// A live graph read once it has settled: the axes and curves of the later of two reads `pauseMs`
// apart whose `measure(axes, curves)` numbers agree within `tolerance` (a frame drawn while the
// graph was still being laid out or averaged differs from the next); `measure` gives false while
// a frame does not show what is measured yet. After `timeoutMs` the last read, for the
// assertions to report.
async function settledGraph(page, measure, { tolerance, pauseMs = 500, timeoutMs = 30000 } = {}) {
  let last = null, read = null;
  await waitFor(async () => {
    const axes = await readAxes(page).catch(() => null);
    const curves = await readCurves(page);
    let values = null;
    try {
      values = axes && measure(axes, curves);
    } catch (e) {
      values = null;  // not all drawn yet
    }
    if (values)
      read = { axes, curves };
    const agree = values && last && values.length === last.length &&
      values.every((v, i) => Math.abs(v - last[i]) <= tolerance);
    last = values;
    if (!agree)
      await page.waitForTimeout(pauseMs);
    return agree;
  }, timeoutMs, "a settled graph").catch(() => {});
  return read || { axes: await readAxes(page), curves: await readCurves(page) };
}

// The page pixel of a value pair on the axes readAxes found.
const pixel = (axes, x, y) => ({ x: Math.round(axes.x.a + axes.x.b * x), y: Math.round(axes.y.a + axes.y.b * y) });

// The left button held still for a second: a marker where it is held.
async function mouseHold(page, x, y) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.waitForTimeout(1000);
  await page.mouse.up();
  await page.waitForTimeout(300);
}

module.exports = { shownTexts, shownTextPoint, clickText, rightmost, leftmost, textPoint, press,
  openMenu, newGraph, goToGraphs, readAxes, readCurves, peakNear, settledGraph, pixel, mouseHold, NUMBER };
