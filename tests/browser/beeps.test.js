// The answer to a touch sounds in the browser after the touch beep: the board sends the
// rejected beep that follows a touch beep at once, though beeps closer than 300 ms are otherwise
// one. Watched as the beep commands the page receives on its web socket.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { withAppAndBrowser, waitFor, waitForText } = require("./qev_harness.js");
const { clickText, openMenu, newGraph } = require("./graph_page.js");

const WS_COMMAND_BEEP = 301;
const TOUCH = 1, REJECTED = 3;

// Every beep command the page receives, in order.
function watchBeeps(page) {
  const beeps = [];
  page.on("websocket", (ws) => {
    ws.on("framereceived", ({ payload }) => {
      if (typeof payload === "string" || payload.length < 12)
        return;
      if (payload.readInt32LE(0) === WS_COMMAND_BEEP)
        beeps.push(payload.readInt32LE(8));
    });
  });
  return beeps;
}

// The beeps a press brings: once `count` have come (a loaded machine may take seconds to
// answer), or not, and a moment more for any further one.
async function beepsOf(page, beeps, action, count) {
  await page.waitForTimeout(400);  // past the spacing of earlier beeps
  const before = beeps.length;
  await action();
  await waitFor(() => beeps.length - before >= count, 30000, count + " beeps").catch(() => {});
  await page.waitForTimeout(1000);
  return beeps.slice(before);
}

test("a refusal after a touch beep sounds in the browser", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    const beeps = watchBeeps(page);
    await page.goto(app.url, { timeout: 120000 });
    await waitForText(page, "Qev App", 120000);
    await openMenu(page, { timeoutMs: 180000 });

    // The thirteenth "New Graph": the touch beep, then the rejected one. Each graph gets a
    // source, as a graph without one keeps the user on it.
    for (let n = 0; n < 12; n++) {
      await newGraph(page, "Band 1", ["ADC A"]);
      await waitForText(page, "Graph " + n);
    }
    assert.deepStrictEqual(await beepsOf(page, beeps, () => clickText(page, "New Graph"), 2),
      [TOUCH, REJECTED]);
  });
});
