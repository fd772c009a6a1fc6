// The shipped manuals in a browser: the "Documents" entries of the main menu open a document,
// the browser fetches its pages from the program, clicks turn them, the wheel zooms, the corner
// returns to the menu; a document removed after start-up is reported in red. The same on the
// virtual board's monitor, by its touch screen and mouse.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { withAppAndBrowser, visibleTexts, waitForText, waitFor, screenshot, board, monitorCount: count,
  saveMonitor, occurrences, BIN } = require("./qev_harness.js");
const { textPoint, press, openMenu } = require("./graph_page.js");

const MANUALS = path.resolve(BIN, "../Documents");
const RED = "rgba(248,0,0,1)";

// Pictures to look at, not checks.
const picture = (page, name) => screenshot(page, name, { bestEffort: true });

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
  await withAppAndBrowser(async (app, browser) => {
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
    await picture(page, "documents_quick_start.png");

    // The right half turns to the next page, the left half back.
    await page.mouse.click(1000, 400);
    await waitFor(async () => (await shownPage(page)).href.endsWith("Quick Start_002.svg"), 20000, "page 2");
    await page.mouse.click(300, 400);
    await waitFor(async () => (await shownPage(page)).href.endsWith("Quick Start_001.svg"), 20000, "page 1");

    // A downward turn zooms in; the page is drawn again once the wheel has settled.
    await page.mouse.move(640, 360);
    await page.mouse.wheel(0, 100);
    await waitFor(async () => (await shownPage(page)).width > first.width * 1.05, 20000, "the zoomed page");
    await picture(page, "documents_zoomed.png");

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
    await picture(page, "documents_missing.png");
  }, {
    prepareBoard(boardDir) {
      fs.cpSync(MANUALS, path.join(boardDir, "Documents"), { recursive: true });
      fs.mkdirSync(path.join(boardDir, "Documents", "Removed"));
      fs.copyFileSync(path.join(MANUALS, "Quick Start", "Quick Start_001.svg"),
        path.join(boardDir, "Documents", "Removed", "Removed_001.svg"));
    },
  });
});

// A phone's browser: one tap, one page, either way (the tap's own touch events once slid the
// viewer to the page under the finger).
test("in a touch browser one tap turns one page", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 390, height: 844 });
    await page.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Qev App", 60000);
    await openMenu(page, { touch: true });
    await press(page, "Documents", { touch: true });
    await press(page, "Quick Start", { touch: true });
    const at = async (n) => waitFor(async () => (await shownPage(page))?.href?.endsWith(
      "Quick Start_00" + n + ".svg"), 20000, "page " + n);
    await at(1);
    for (const [x, n] of [[300, 2], [300, 3], [80, 2]]) {
      await page.touchscreen.tap(x, 500);
      await at(n);
      await page.waitForTimeout(700);
      assert.ok((await shownPage(page)).href.endsWith("Quick Start_00" + n + ".svg"), "still page " + n);
    }
    await picture(page, "documents_touch_page.png");
  }, {
    touch: true,
    prepareBoard(boardDir) {
      fs.cpSync(MANUALS, path.join(boardDir, "Documents"), { recursive: true });
    },
  });
});

const WHITE = 0xFFFF;
const GREEN = 0x07E0;
const OPEN_TAB = 0xC638;

// The menu is laid out alike on the 1920 x 1080 monitor and a browser of that size: the browser
// finds the entries, the monitor's touch screen opens and reads the document.
test("on the virtual monitor a document pages by taps, zooms by the wheel and returns by the corner", async () => {
  await withAppAndBrowser(async (app, browser) => {
    board(app, "monitor", "attach");
    await waitFor(() => app.output().includes("Touchscreen ABS_MT_POSITION_Y Properties"), 60000,
      "the touch screen");
    await waitFor(() => app.output().includes("Demo is Ready."), 60000, "start-up");
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1920, height: 1080 });
    await page.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Qev App", 60000);
    await openMenu(page);
    await press(page, "Documents");
    await waitForText(page, "Quick Start");
    const entry = await textPoint(page, "Quick Start");

    // A touch on the monitor puts it in charge; the next one opens the document there.
    const toMonitor = occurrences(app.output(), "width 1920 and height 1080");
    board(app, "touch", "tap", "1000", "1040");
    await waitFor(() => occurrences(app.output(), "width 1920 and height 1080") > toMonitor, 20000,
      "the monitor to take over");
    board(app, "touch", "tap", String(entry.x + 10), String(entry.y));
    await waitFor(() => count(app, WHITE) > 1000000, 20000, "the first page on the monitor");
    await page.waitForTimeout(500);
    const first = count(app, WHITE);
    saveMonitor(app, "documents_monitor_page1.png");

    board(app, "touch", "tap", "1500", "540");
    await waitFor(() => { const n = count(app, WHITE); return n > 1000000 && n !== first; }, 20000, "page 2");
    board(app, "touch", "tap", "400", "540");
    await waitFor(() => count(app, WHITE) === first, 20000, "page 1 again");

    // The wheel: the page is drawn larger once the wheel has settled. The grid shown meanwhile
    // lasts 100 passes of the main loop, of which a loaded machine may flip none (the unit tests
    // see it), so only its going is checked.
    const title = board(app, "monitor", "pixel", "960", "60").trim();
    const titleRows = count(app, Number(title));
    board(app, "mouse", "move", "960", "540");
    board(app, "mouse", "wheel", "1");
    await waitFor(() => count(app, GREEN) < 1000 && count(app, Number(title)) !== titleRows, 30000,
      "the zoomed page");
    saveMonitor(app, "documents_monitor_zoomed.png");

    // The top-left corner closes the document.
    board(app, "touch", "tap", "40", "40");
    await waitFor(() => count(app, OPEN_TAB) > 100 && count(app, WHITE) < 1000000, 20000, "the menu");
  }, {
    prepareBoard(boardDir) {
      fs.mkdirSync(path.join(boardDir, "Documents"));
      fs.cpSync(path.join(MANUALS, "Quick Start"), path.join(boardDir, "Documents", "Quick Start"),
        { recursive: true });
    },
  });
});
