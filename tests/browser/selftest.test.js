// The "Self Test" page in a browser: opened, it shows the last result the board keeps (the
// result file beside the setup file); "Run Self Test" runs the checks on the virtual bench while
// the page fills, and the page, the result file and the front panel's status file end with PASS.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { withAppAndBrowser, waitFor, screenshot, BIN } = require("./qev_harness.js");
const { press, openMenu, shownTexts } = require("./graph_page.js");

const CONFIG_FILE = process.env.QEV_CONFIG || path.resolve(__dirname, "../../config/qevapp.config");
// How long a loaded machine may take to answer a press or finish the run.
const ANSWER_MS = 60000;

// A result an earlier run left, failed.
const EARLIER = "Qev self test\ntime = 2026-12-31 23:59:00\nresult = FAIL\n" +
  "PASS | Design identity | design 4.3.0, software 4.3.0\n" +
  "FAIL | DAC B -> ADC A at 368.640 MHz | no tone: arrived at 12.000 MHz\n";

// Texts on top only: a repaint leaves the earlier result's text nodes under its paint.
const shows = async (page, wanted) => (await shownTexts(page))
  .some(({ text }) => (typeof wanted === "string" ? text === wanted : wanted.test(text)));

test("the Self Test page shows the last result, runs the test and shows its lines", async () => {
  await withAppAndBrowser(async (app, browser) => {
    const page = await browser.context.newPage();
    await page.goto(app.url, { timeout: 120000 });
    await openMenu(page);
    await press(page, "Self Test", { trim: true, pauseMs: 300 });

    // The file's result, as it was left.
    await waitFor(() => shows(page, "Self test of 2026-12-31 23:59:00:  FAIL"), ANSWER_MS,
      "the earlier result");
    assert.ok(await shows(page, "DAC B -> ADC A at 368.640 MHz"));
    assert.ok(await shows(page, "no tone: arrived at 12.000 MHz"));

    await press(page, "Run Self Test", { trim: true });
    await waitFor(() => shows(page, /^Self test of .*:  PASS$/), ANSWER_MS, "the run's PASS");
    for (const line of ["Design identity", "Clock chips", "FFT engine", "DAC B -> ADC B at 1843.200 MHz",
      "Generators off"])
      assert.ok(await shows(page, line), line);
    assert.ok(!(await shows(page, "FAIL")), "a check failed:\n" + app.output().slice(-3000));
    await screenshot(page, "selftest_page.png");

    const result = fs.readFileSync(path.join(app.boardDir, "selftest.result"), "utf8");
    assert.match(result, /^Qev self test\ntime = .*\nresult = PASS\n/);
    assert.match(fs.readFileSync(path.join(app.boardDir, "SELFTEST.txt"), "utf8"), /^SELF TEST\nPASS\n/);
    assert.match(app.output(), /Self test PASS: \d+ checks passed\./);

    // The board is this QevApp's: a self-test from the command line leaves it alone.
    const other = spawnSync(path.join(BIN, "QevApp"), ["-selftest", "-configfile", CONFIG_FILE],
      { env: { ...process.env, QEV_BOARD_DIR: app.boardDir }, encoding: "utf8", timeout: 60000 });
    assert.strictEqual(other.status, 31, other.stdout);
    assert.match(other.stdout, /Self test refused: QevApp \(pid \d+\) is running on this board/);
  }, {
    failureShot: "selftest_failure.png",
    prepareBoard: (dir) => fs.writeFileSync(path.join(dir, "selftest.result"), EARLIER),
  });
});
