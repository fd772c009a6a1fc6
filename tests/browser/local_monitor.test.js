// The instrument on the virtual board's DisplayPort monitor, driven through its touch screen:
// the start screen and the menu drawn into the monitor's frames, a tab chosen by a tap, drawing
// mode from the bottom-left corner, a calibration started with six fingers; and, with a browser
// beside it, the display in charge following the last input and the monitor unplugged.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { startQevApp, startBrowser, visibleTexts, waitForText, waitFor, board,
  monitorCount: count, saveMonitor, occurrences, controlBar, waitForBar, screenshot } = require("./qev_harness.js");

const OPEN_TAB = 0xC638;       // text of an open menu tab
const GREEN = 0x07E0;          // drawing mode's lines
const CALIBRATION = 8459;      // the calibration window's background
const NOTICE_BLUE = 0x021F;    // the notice on a display not in charge

async function withMonitor(body, options) {
  const app = await startQevApp(undefined, options);
  try {
    board(app, "monitor", "attach");
    await waitFor(() => app.output().includes("Changed to new primary display with width 1920 and height 1080"),
      30000, "the monitor to be in charge");
    // The touch screen is listened to once its axes were read.
    await waitFor(() => app.output().includes("Touchscreen ABS_MT_POSITION_Y Properties"), 30000,
      "the touch screen");
    await body(app);
  } catch (e) {
    e.message += "\n--- QevApp output (end) ---\n" + app.output().slice(-4000);
    throw e;
  } finally {
    await app.stop();
  }
}

test("start screen, drawing mode, menu tabs and calibration on the monitor", async () => {
  await withMonitor(async (app) => {
    await waitFor(() => count(app, 0xFFFF) > 2000, 20000, "the start screen's white title");
    await new Promise((r) => setTimeout(r, 1000));
    saveMonitor(app, "monitor_start_screen.png");

    // Holding the bottom-left corner enters drawing mode; a drag then draws in green.
    const greenBefore = count(app, GREEN);
    board(app, "touch", "tap", "30", "1050", "--hold", "1500");
    board(app, "touch", "drag", "300", "300", "1200", "800");
    await waitFor(() => count(app, GREEN) > greenBefore + 100, 10000, "a green line");
    saveMonitor(app, "monitor_drawing_mode.png");
    board(app, "touch", "tap", "30", "1050");  // a tap in the corner ends drawing mode
    await waitFor(() => count(app, GREEN) <= greenBefore, 10000, "the line to go");

    // The top-left corner opens the menu; a tap on "New Graph" opens its new graph's tab.
    board(app, "touch", "tap", "40", "40");
    await waitFor(() => count(app, OPEN_TAB) > 100, 10000, "the menu");
    const openTab = count(app, OPEN_TAB);
    saveMonitor(app, "monitor_menu.png");
    board(app, "touch", "tap", "486", "123");
    await waitFor(() => count(app, OPEN_TAB) > openTab + 100, 10000, "the new graph's open tab");
    saveMonitor(app, "monitor_new_graph.png");

    // Six fingers start a calibration; taps at the four marks complete it.
    board(app, "touch", "tap", "700", "500", "--fingers", "6");
    await waitFor(() => count(app, CALIBRATION) > 1000000, 10000, "the calibration window");
    saveMonitor(app, "monitor_calibration.png");
    const marks = [[200, 200], [1720, 880], [1720, 200], [200, 880]];
    for (const [x, y] of marks) {
      const seen = occurrences(app.output(), "last_me_x=");
      board(app, "touch", "tap", String(x), String(y));
      await waitFor(() => occurrences(app.output(), "last_me_x=") > seen, 10000, "the tap at " + x + "," + y);
    }
    assert.ok(app.output().includes("Touchscreen gain measured as (1.000000,1.000000) with offset (0.000000,0.000000)"));
    await waitFor(() => count(app, CALIBRATION) < 1000, 20000, "the calibration to close");
    await waitFor(() => count(app, OPEN_TAB) > openTab + 100, 10000, "the menu again");
  });
});

// The beeper's device, "hw:0,0", stands in as ALSA's file plugin (ALSA's own configuration
// variable, given to the program alone): the recording holds every frame the beeper sent.
function recordingSoundCard(dir) {
  const recording = path.join(dir, "sound.raw");
  const config = path.join(dir, "asound.conf");
  fs.writeFileSync(config, `pcm.hw {
  @args [ CARD DEV SUBDEV ]
  @args.CARD { type string }
  @args.DEV { type integer }
  @args.SUBDEV { type integer default -1 }
  type file
  slave.pcm { type null }
  file "${recording}"
  format raw
}
`);
  return { config, recording };
}

// The loudest sample of each beep in the recording (left channel; a beep follows at least a
// period of silence, and sounds for its first 4096 frames).
function beepPeaks(recording) {
  if (!fs.existsSync(recording))
    return [];
  const data = fs.readFileSync(recording);
  const peaks = [];
  let quiet = 4096, peak = -1;
  for (let i = 0; i + 3 < data.length; i += 4) {
    const v = Math.abs(data.readInt16LE(i));
    if (v === 0) {
      quiet++;
      if (quiet === 4096 && peak >= 0) {
        peaks.push(peak);
        peak = -1;
      }
      continue;
    }
    if (quiet >= 4096)
      peak = 0;
    quiet = 0;
    peak = Math.max(peak, v);
  }
  return peaks;
}

test("touches on the monitor and the calibration's steps sound on the beeper", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-sound-"));
  try {
    const card = recordingSoundCard(dir);
    await withMonitor(async (app) => {
      await waitFor(() => count(app, 0xFFFF) > 2000, 20000, "the start screen's white title");
      // The top-left corner opens the menu with the display's touch beep (0.1 of full scale). The
      // first beep starts the beeper, whose set-up drops what was asked before it: the second
      // tap (back to the start screen) is heard.
      board(app, "touch", "tap", "40", "40");
      await waitFor(() => app.output().includes("Audio buffer length is"), 10000, "the beeper's set-up");
      await new Promise((r) => setTimeout(r, 400));
      board(app, "touch", "tap", "40", "40");
      // The display's own set: its touch beep (0.1) or, where the tap is taken, its accepted one (0.2).
      await waitFor(() => beepPeaks(card.recording).some((p) => Math.abs(p - 3000) < 20 || Math.abs(p - 6000) < 40),
        10000, "the display's beep");

      // The calibration's own set: its taps on the first two marks give its touch beep, the
      // verified ones its accepted beep, louder (0.5) than the display's (0.2).
      board(app, "touch", "tap", "700", "500", "--fingers", "6");
      await waitFor(() => count(app, CALIBRATION) > 1000000, 10000, "the calibration window");
      const before = beepPeaks(card.recording).length;
      for (const [x, y] of [[200, 200], [1720, 880], [1720, 200], [200, 880]]) {
        const seen = occurrences(app.output(), "last_me_x=");
        board(app, "touch", "tap", String(x), String(y));
        await waitFor(() => occurrences(app.output(), "last_me_x=") > seen, 10000, "the tap at " + x + "," + y);
        await new Promise((r) => setTimeout(r, 400));  // past the beep before
      }
      await waitFor(() => beepPeaks(card.recording).slice(before).some((p) => Math.abs(p - 15000) < 20),
        10000, "the calibration's accepted beep");
      assert.ok(beepPeaks(card.recording).slice(before).some((p) => Math.abs(p - 3000) < 20));
    }, { env: { ALSA_CONFIG_PATH: card.config } });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("the display in charge follows the last input; unplugging hands over to the browser", async () => {
  await withMonitor(async (app) => {
    const browser = await startBrowser();
    try {
      const page = await browser.context.newPage();
      // The monitor's frames keep a core busy; on a loaded machine the page comes slowly.
      await page.goto(app.url, { timeout: 120000 });
      // Opening the page takes nothing from the monitor: the page watches until asked.
      await waitForBar(page, "The instrument's monitor is in charge.", 60000);
      // It watches the monitor's picture, scaled from the monitor's size.
      await waitForText(page, "Qev App", 60000);
      await waitFor(async () => (await page.evaluate(() => svg.getAttribute("viewBox"))) === "0 0 1920 1080",
        20000, "the monitor's size");
      await screenshot(page, "watching_the_monitor.png", { bestEffort: true });
      await page.waitForTimeout(500);
      assert.ok(!app.output().includes("width 1280 and height 720"));
      await page.click("#take_control");
      await waitForText(page, "Qev App", 60000);
      // "Take control": the browser is in charge and the monitor shows the notice.
      await waitFor(() => app.output().includes("Changed to new primary display with width 1280 and height 720"),
        20000, "the browser to be in charge");
      await waitFor(() => count(app, NOTICE_BLUE) > 200, 10000, "the notice on the monitor");
      saveMonitor(app, "monitor_notice.png");
      // The start screen has blue text too: the notice is known by its own count.
      const notice = count(app, NOTICE_BLUE);

      // A tap on the monitor takes it back; the browser shows the notice.
      const toMonitor = occurrences(app.output(), "width 1920 and height 1080");
      board(app, "touch", "tap", "960", "540");
      await waitFor(() => occurrences(app.output(), "width 1920 and height 1080") > toMonitor, 10000,
        "the monitor to take over");
      // The browser watches, with a bar that says so.
      await waitForBar(page, "The instrument's monitor is in charge.", 10000);
      await waitFor(() => count(app, NOTICE_BLUE) !== notice, 10000, "the monitor to drop the notice");

      // A click in the browser (on the watched picture) takes it back again.
      const toBrowser = occurrences(app.output(), "width 1280 and height 720");
      await page.mouse.click(640, 360);
      await waitFor(() => occurrences(app.output(), "width 1280 and height 720") > toBrowser, 10000,
        "the browser to take over");
      await waitFor(() => count(app, NOTICE_BLUE) === notice, 10000, "the notice on the monitor again");

      // Monitor in charge, then unplugged: the check drops it and the browser takes over.
      board(app, "touch", "tap", "960", "540");
      await waitFor(() => occurrences(app.output(), "width 1920 and height 1080") > toMonitor + 1, 10000,
        "the monitor to take over again");
      const handedBack = occurrences(app.output(), "width 1280 and height 720");
      board(app, "monitor", "detach");
      await waitFor(() => app.output().includes("DisplayPort status was bad.  Closing it out, and trying to connect again."),
        6000, "the check to notice the unplugged monitor");
      await waitFor(() => occurrences(app.output(), "width 1280 and height 720") > handedBack, 6000,
        "the browser to take over");
      await waitFor(async () => (await controlBar(page)) === null, 10000, "the browser to lose the bar");
      assert.strictEqual(app.child.exitCode, null);
    } finally {
      await browser.close();
    }
  });
});
