// The browser client against a running QevApp: the start screen drawn by the program, several
// browsers watching and taking control, the closed notice, and re-layout on resize.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { withAppAndBrowser, visibleTexts, waitForText, waitFor, screenshot, controlBar, waitForBar } =
  require("./qev_harness.js");

const STATUS_LINES = ["Initializing Clocks", "Clocks, ADCs, and DACs Initialized", "Failed to initialize ADCs and DACs"];
test("the page shows the start screen drawn by the program", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitForText(page, "Qev App");
    await waitFor(async () => (await visibleTexts(page)).some((t) => STATUS_LINES.includes(t)), 20000,
      "a status line");
    // The configuration loads the virtual fabric: its design matches, and the converters come up.
    await waitForText(page, "Application is Ready!");
    const texts = await visibleTexts(page);
    assert.ok(texts.includes("FPGA Board Evaluation, Spectrum Analyzer,"));
    assert.ok(texts.includes("Clocks, ADCs, and DACs Initialized"), texts.join(" | "));
    assert.ok(texts.some((t) => /^Demo HW 4\.3\.0, SW 4\.3\.0\.  PL DNA [0-9a-f]{24}$/.test(t)),
      texts.join(" | "));
    // The logo comes from the program's file table.
    const logo = await page.evaluate(() => {
      const image = document.querySelector("body > svg:last-of-type image");
      return image ? image.getAttribute("href") : null;
    });
    assert.match(logo, /^dynamic_svg_\d+\.svg$/);
    const response = await page.request.get(app.url + logo);
    assert.strictEqual(response.status(), 200);
    assert.match(await response.text(), /<svg/);
    await page.waitForTimeout(500);  // let the logo image load
    await screenshot(page, "start_screen.png");
  });
});

test("a second browser watches the first live and takes control only on purpose", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const first = await browser.context.newPage();
    await first.goto(app.url);
    await waitForText(first, "Qev App");

    // The second page watches: the same screen, scaled from the first one's size, under a bar.
    const second = await browser.context.newPage();
    await second.setViewportSize({ width: 800, height: 600 });
    await second.goto(app.url);
    await waitForBar(second, "Another browser is in charge.");
    await waitForText(second, "Qev App");
    assert.strictEqual(await controlBar(first), null);
    assert.strictEqual(await second.evaluate(() => svg.getAttribute("viewBox")), "0 0 1280 720");
    assert.deepStrictEqual((await visibleTexts(second)).sort(), (await visibleTexts(first)).sort());
    await screenshot(second, "watcher.png");

    // Reloading, resizing and turning the watcher leave control where it was.
    await second.reload();
    await waitForBar(second, "Another browser is in charge.");
    await second.setViewportSize({ width: 600, height: 800 });
    await second.waitForTimeout(1000);
    assert.strictEqual(await controlBar(first), null);
    assert.strictEqual(await controlBar(second), "Another browser is in charge.");
    assert.ok(!app.output().includes("width 600 and height 800"));

    // "Take control" moves it; the first page then watches.
    await second.click("#take_control");
    await waitForBar(first, "Another browser is in charge.");
    await waitFor(async () => (await controlBar(second)) === null, 20000, "the second page in charge");
    await waitFor(async () => (await second.evaluate(() => svg.getAttribute("viewBox"))) === "0 0 600 800",
      20000, "the second page's own size");
    await waitForText(second, "Qev App");

    // A click on the watched picture (the reclaim click) takes it back.
    await first.mouse.click(640, 360);
    await waitForBar(second, "Another browser is in charge.");
    await waitFor(async () => (await controlBar(first)) === null, 20000, "the first page in charge");
  });
});

test("closing the program turns the page into the closed notice", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitForText(page, "Qev App");
    await app.stop();
    const stopped = Date.now();
    await waitForText(page, "Graph Connection has Closed.", 10000);
    // The client checks its socket once a second; allow a slow machine some slack.
    assert.ok(Date.now() - stopped < 5000, "took " + (Date.now() - stopped) + " ms");
    const texts = await visibleTexts(page);
    assert.deepStrictEqual(texts, ["Graph Connection has Closed."]);
  });
});

test("resizing the window lays the screen out again", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitForText(page, "Qev App");
    const titleSize = () => page.evaluate(() => {
      const t = Array.from(document.querySelectorAll("body > svg:last-of-type text"))
        .find((e) => e.textContent === "Qev App");
      return t ? Number(t.getAttribute("font-size")) : 0;
    });
    // The start screen sits inside the multiplexer's 10-pixel margins: at 1280 x 720 it is
    // 1260 x 700, scale min(1260/1920, 700/1080), so the title is 58 pixels.
    assert.strictEqual(await titleSize(), 58);
    await page.setViewportSize({ width: 900, height: 600 });
    // 900 x 600: 880 x 580, scale 880/1920, so 41 pixels.
    await waitFor(async () => (await titleSize()) === 41, 20000, "the title at the new scale");
  });
});
