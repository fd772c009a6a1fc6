// The browser client against a running QevApp: the start screen drawn by the program, several
// browsers taking over from each other, the closed notice, and re-layout on resize.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { withAppAndBrowser, visibleTexts, waitForText, waitFor, screenshot } = require("./qev_harness.js");

const STATUS_LINES = ["Initializing Clocks", "Clocks, ADCs, and DACs Initialized", "Failed to initialize ADCs and DACs"];
const NOTICE = ["Some other display is active.", "Click to reclaim."];

async function hasNotice(page) {
  const texts = await visibleTexts(page);
  return NOTICE.every((t) => texts.includes(t));
}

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

test("a second browser takes over and the first shows the notice until it is clicked", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const first = await browser.context.newPage();
    await first.goto(app.url);
    await waitForText(first, "Qev App");

    const second = await browser.context.newPage();
    await second.goto(app.url);
    await waitForText(second, "Qev App");
    await waitFor(() => hasNotice(first), 20000, "the notice on the first page");
    assert.ok(!(await visibleTexts(first)).includes("Qev App"));

    // A click on the page with the notice reclaims the display (the click itself is used up).
    await first.mouse.click(640, 360);
    await waitForText(first, "Qev App");
    await waitFor(() => hasNotice(second), 20000, "the notice on the second page");

    await second.mouse.click(640, 360);
    await waitForText(second, "Qev App");
    await waitFor(() => hasNotice(first), 20000, "the notice on the first page again");
    await first.bringToFront();
    await screenshot(first, "other_display_notice.png");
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
