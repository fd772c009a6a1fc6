// The shipped manuals in a browser: the "Documents" entries of the main menu open a document,
// the browser fetches its pages from the program, clicks turn them, the wheel zooms, the corner
// returns to the menu; a document removed after start-up is reported in red.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { startQevApp, startBrowser, visibleTexts, waitForText, waitFor, BIN } = require("./qev_harness.js");

const SCREENSHOTS = process.env.QEV_SCREENSHOT_DIR || path.join(os.tmpdir(), "qev-screenshots");
const MANUALS = path.resolve(BIN, "../Documents");
const RED = "rgba(248,0,0,1)";

// Pictures to look at, not checks: a machine too busy to take one in time goes on without it.
async function screenshot(page, name) {
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOTS, name), timeout: 90000 }).catch(() => {});
}

async function textPoint(page, text) {
  const box = await page.evaluate((wanted) => {
    const found = Array.from(document.querySelectorAll("body > svg:last-of-type text"))
      .filter((t) => t.textContent === wanted).pop();
    if (!found)
      return null;
    const r = found.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  }, text);
  assert.ok(box, "no text \"" + text + "\" on the page");
  return { x: Math.round(box.x + Math.min(8, box.w / 2)), y: Math.round(box.y + box.h / 2) };
}

async function press(page, text) {
  const p = await textPoint(page, text);
  await page.mouse.click(p.x, p.y);
}

async function openMenu(page) {
  await waitFor(async () => {
    if ((await visibleTexts(page)).includes("Go to Graphs"))
      return true;
    await page.mouse.click(20, 20);
    await page.waitForTimeout(300);
    return (await visibleTexts(page)).includes("Go to Graphs");
  }, 60000, "the main menu");
}

// The document pages the browser was told to draw, newest last.
async function pageImages(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll("body > svg:last-of-type image"))
    .map((i) => ({ href: i.getAttribute("href"), width: Number(i.getAttribute("width")) })));
}

async function shownPage(page) {
  const images = await pageImages(page);
  return images.length ? images[images.length - 1] : null;
}

// Loads the picture as the browser would and reports its size (0 when it does not load).
async function loadedWidth(page, href) {
  return page.evaluate((h) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve(0);
    img.src = h;
  }), href);
}

test("the manuals open from the menu, page by click and zoom by wheel; a removed one shows red", async () => {
  const app = await startQevApp(undefined, {
    prepareBoard(boardDir) {
      fs.cpSync(MANUALS, path.join(boardDir, "Documents"), { recursive: true });
      fs.mkdirSync(path.join(boardDir, "Documents", "Removed"));
      fs.copyFileSync(path.join(MANUALS, "Quick Start", "Quick Start_001.svg"),
        path.join(boardDir, "Documents", "Removed", "Removed_001.svg"));
    },
  });
  let browser;
  try {
    browser = await startBrowser();
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitForText(page, "Qev App", 60000);
    await waitFor(() => app.output().includes("Demo is Ready."), 60000, "start-up");
    await openMenu(page);
    await press(page, "Documents");
    for (const name of ["Quick Start", "Virtual Bench", "XM500 Connections", "Removed"])
      await waitForText(page, name);

    await press(page, "Quick Start");
    await waitFor(async () => (await shownPage(page))?.href?.endsWith("Quick Start_001.svg"), 20000,
      "the first page");
    const first = await shownPage(page);
    assert.ok(first.href.startsWith("/opt/Qev/Documents/Quick Start/"), first.href);
    assert.strictEqual(await loadedWidth(page, first.href), 1920, "the page loads in the browser");
    await page.waitForTimeout(500);
    await screenshot(page, "documents_quick_start.png");

    // The right half turns to the next page, the left half back.
    await page.mouse.click(1000, 400);
    await waitFor(async () => (await shownPage(page)).href.endsWith("Quick Start_002.svg"), 20000, "page 2");
    await page.mouse.click(300, 400);
    await waitFor(async () => (await shownPage(page)).href.endsWith("Quick Start_001.svg"), 20000, "page 1");

    // A downward turn zooms in; the page is drawn again once the wheel has settled.
    await page.mouse.move(640, 360);
    await page.mouse.wheel(0, 100);
    await waitFor(async () => (await shownPage(page)).width > first.width * 1.05, 20000, "the zoomed page");
    await screenshot(page, "documents_zoomed.png");

    // The top-left corner goes back to the menu.
    await page.mouse.click(20, 20);
    await waitForText(page, "XM500 Connections");
    await waitFor(async () => (await visibleTexts(page)).includes("Go to Graphs"), 20000, "the menu");

    // A document gone since start-up says so in red.
    fs.rmSync(path.join(app.boardDir, "Documents", "Removed"), { recursive: true });
    await press(page, "Removed");
    const message = "Document \"Removed\" isn't available.";
    await waitForText(page, message);
    const fill = await page.evaluate((m) => Array.from(document.querySelectorAll("body > svg:last-of-type text"))
      .filter((t) => t.textContent === m).pop().getAttribute("fill"), message);
    assert.strictEqual(fill, RED);
    await screenshot(page, "documents_missing.png");
  } catch (e) {
    e.message += "\n--- QevApp output (end) ---\n" + app.output().slice(-3000);
    throw e;
  } finally {
    if (browser)
      await browser.close();
    await app.stop();
  }
});
