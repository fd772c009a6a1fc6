// The Configuration menu in a browser: "Restart" re-executes QevApp (the same process) with the
// chosen configuration, the browser reconnects after a reload, and a new rate typed on the keypad
// is checked with the clock program, confirmed where it is inexact or beyond the converter's
// rated maximum, and applied to the virtual board's synthesizers.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const { withAppAndBrowser, visibleTexts, waitForText, waitFor, screenshot, board, occurrences } =
  require("./qev_harness.js");
const { textPoint, press: pressText, openMenu } = require("./graph_page.js");

const RESTART_NOTICE = "Restart to change to this configuration.";

// Pictures to look at, not checks.
const picture = (page, name) => screenshot(page, name, { bestEffort: true });
// Menu texts may carry spaces around them; each press is given a moment.
const press = (page, text) => pressText(page, text, { trim: true, pauseMs: 200 });

// Types a rate on the keypad the rate box opens and ends it with the MHz key.
async function typeRate(page, rate) {
  // The MHz row lies under the box's title (old keypad texts may linger under new paint).
  const title = await textPoint(page, "Sampling Rate", { trim: true });
  await page.mouse.click(title.x + 30, title.y + 45);
  const keys = ["MHz", ..."0123456789."];
  await waitFor(async () => {
    const texts = (await visibleTexts(page)).map((t) => t.trim());
    return texts.filter((t) => t === "MHz").length >= 2 && keys.every((k) => texts.includes(k));
  }, 20000, "the keypad");
  // Until the keypad is drawn whole, a key may not be where its label is.
  await page.waitForTimeout(1000);
  // Where the keys are, taken before the typed text shows labels like theirs.
  const at = {};
  for (const k of keys)
    at[k] = await textPoint(page, k, { trim: true });
  for (const c of [...rate, "MHz"]) {
    await page.mouse.click(at[c].x, at[c].y);
    await page.waitForTimeout(200);
  }
}

test("restart into the selectable configuration, reconnect, and change the rate", async () => {
  const app = await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitForText(page, "Qev App", 60000);
    await waitFor(() => app.output().includes("Demo is Ready."), 60000, "start-up");
    await openMenu(page);
    await press(page, "Configuration");
    await waitForText(page, "Sampling Configuration");
    assert.ok(!(await visibleTexts(page)).includes(RESTART_NOTICE));
    await press(page, "Selectable rate");
    await waitForText(page, RESTART_NOTICE);
    // A browser need not be reconnected by hand: the page reloads by itself.
    assert.ok((await visibleTexts(page)).includes("Browsers reconnect by themselves when it is back."));
    assert.ok(!(await visibleTexts(page)).some((t) => t.includes("you will need to reconnect")));
    await picture(page, "configuration_restart_notice.png");

    // The same process runs on as the new program: the harness's signals still reach it.
    const pid = app.child.pid;
    await press(page, "Restart");
    await waitFor(() => occurrences(app.output(), "Demo is Ready.") === 2, 90000, "the restarted program");
    assert.match(app.output(), /Terminating program by exec-ing command: " \S*QevApp -configfile \S+ -port \d+ -config 3"\n/);
    assert.strictEqual(app.child.exitCode, null);
    assert.strictEqual(app.child.pid, pid);
    const cmdline = fs.readFileSync("/proc/" + pid + "/cmdline", "utf8").split("\0");
    assert.deepStrictEqual(cmdline.slice(-3, -1), ["-config", "3"]);
    assert.match(app.output(), /Setting current configuration to number 3\n/);

    await page.reload();
    await waitForText(page, "Qev App", 60000);
    await openMenu(page);
    // A spectrum over the whole first zone, which follows the rate.
    await press(page, "New Graph");
    await waitForText(page, "Source(s)");
    await press(page, "ADC C");
    await press(page, "Configuration");
    await waitForText(page, "Select a desired sampling rate");
    assert.ok(!(await visibleTexts(page)).includes(RESTART_NOTICE));
    await picture(page, "configuration_rate_box.png");

    // An exact rate within the rated maximum goes straight on.
    await typeRate(page, "4915.2");
    await waitFor(() => app.output().includes("Results from XRFdc_GetIPStatus"), 60000, "the rate change");
    assert.match(app.output(), /Adjusting graphs for the new sampling rate, old fs=4000\.000000MHz, new fs=4915\.200000MHz\n/);
    assert.match(app.output(), /Command "qev_clock_config 4915\.200000 4915\.200000" returned 0\n/);
    assert.match(app.output(), /full First Nyquist\.  Changing to 0\.0, 2457\.600000\.\n/);
    assert.match(board(app, "clocks"), /4915\.2/);

    // An inexact rate asks first; staying keeps the rate.
    await typeRate(page, "4915.123");
    await waitForText(page, "Warning: New Frequency will be inexact.");
    await picture(page, "configuration_inexact.png");
    await press(page, "Don't change; stay at 4915.200000MHz.");
    await waitFor(() => /Inexact frequency 4915\.\d+ rejected by user\.\n/.test(app.output()), 20000, "the refusal");

    // Beyond the rated maximum: the danger confirmation, even for an exact rate.
    await typeRate(page, "5500");
    await waitForText(page, "DANGER: 5500.000000MHz exceeds max 5000.000000MHz.");
    await picture(page, "configuration_danger.png");
    await press(page, "Accept responsibility for any damage, and switch.");
    await waitFor(() => app.output().includes("Out-of-spec frequency 5500.000000 accepted by user.\n"), 30000,
      "the out-of-specification rate");
    await waitFor(() => app.output().includes("new fs=5500.000000MHz"), 30000, "the second change");

    assert.match(app.output(), /Changing to 0\.0, 2750\.000000\.\n/);
    // The dialog goes and the menu is drawn again over the clock message.
    await waitFor(async () => !(await visibleTexts(page)).some((t) => t.startsWith("DANGER")), 30000,
      "the dialog to go");
    await waitForText(page, "Select a desired sampling rate");
    await picture(page, "configuration_after.png");

    // The graph shows the new first zone, up to 2750 MHz.
    await press(page, "Go to Graphs");
    await waitFor(async () => (await visibleTexts(page)).some((t) => t.endsWith("Band 1")), 30000, "the graph");
    await page.waitForTimeout(2000);
    await picture(page, "configuration_graph_after.png");
  }, { failureShot: "configuration_failure.png" });
  // The restarted program ended with the test.
  assert.ok(!fs.existsSync("/proc/" + app.child.pid + "/cmdline") ||
    fs.readFileSync("/proc/" + app.child.pid + "/cmdline", "utf8") === "");
});
