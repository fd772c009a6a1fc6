// The main menu in a browser: the top-left corner opens it, tabs switch by clicks and by touch
// taps, "New Graph" numbers its graphs and stops at twelve (each graph gets a source before the
// menu lets the user leave it), and hostile input through the web socket leaves the program
// running and the menu working.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { withApp, visibleTexts, waitForText, waitFor, screenshot } = require("./qev_harness.js");
const { shownTexts, clickText, press, openMenu } = require("./graph_page.js");

const GRAPH_NAME = /^Graph \d+$/;
// Text colour of the open entry's tab (0xC638) as the client writes it.
const OPEN_TAB_FILL = "rgba(192,196,192,1)";

// QevApp and one page on it (`touch`: a page that takes touch input, for the tap gesture).
const withMenuApp = (body, { touch = false } = {}) =>
  withApp(body, { touch, failureShot: "main_menu_failure.png" });

async function fills(page) {
  return page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll("body > svg:last-of-type text"))
      .map((t) => [t.textContent, t.getAttribute("fill")])));
}

// Repainted areas keep their old text nodes under the new paint, and a deleted graph's tab text
// stays there: only names on top count, once each.
async function graphNames(page) {
  return [...new Set((await shownTexts(page)).map((t) => t.text).filter((t) => GRAPH_NAME.test(t)))];
}

// The names once two reads half a second apart agree: a slow browser may be in the middle of
// repainting the tab column.
async function settledGraphNames(page) {
  let last = await graphNames(page);
  for (let tries = 0; tries < 40; tries++) {
    await page.waitForTimeout(500);
    const now = await graphNames(page);
    if (now.join("|") === last.join("|"))
      return now;
    last = now;
  }
  return last;
}

async function isShown(page, text) {
  return (await shownTexts(page)).some((t) => t.text === text);
}

// How long the program and a starved browser may take to show the answer to a press on a machine
// shared with other tests (load 20 and more).
const ANSWER_MS = 60000;

// The colour painted under a text shown on top (a list paints a box under a picked item); null
// when the text is not shown.
async function colourUnder(page, text) {
  return page.evaluate((wanted) => {
    for (const t of document.querySelectorAll("body > svg:last-of-type text")) {
      if (t.textContent !== wanted)
        continue;
      const r = t.getBoundingClientRect();
      const stack = document.elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2)
        .filter((e) => e.tagName !== "svg" && e.tagName !== "g");
      if (stack[0] === t)
        return stack.length > 1 ? stack[1].getAttribute("fill") : "none";
    }
    return null;
  }, text);
}

// Picks a source in the open graph's "Source(s)" list (a graph without one cannot be left), and
// waits for the list to show it picked.
async function chooseSource(page, touch) {
  await waitForText(page, "Source(s)", ANSWER_MS);
  let unpicked = null;
  await waitFor(async () => (unpicked = await colourUnder(page, "ADC A")) !== null, ANSWER_MS,
    "ADC A in the list");
  await press(page, "ADC A", { touch });
  await waitFor(async () => {
    const now = await colourUnder(page, "ADC A");
    return now !== null && now !== unpicked;
  }, ANSWER_MS, "ADC A picked");
}

const HOLD_NOTICE = "Please select sources to graph, or delete the graph.";

test("the corner opens the menu; New Graph numbers graphs and refuses the thirteenth", async () => {
  await withMenuApp(async (app, page) => {
    await openMenu(page);
    const texts = await visibleTexts(page);
    for (const t of ["Go to Graphs", "Graph Setup", "New Graph"])
      assert.ok(texts.includes(t), t + " in " + texts.join(" | "));
    assert.ok(!texts.includes("Qev App"));
    assert.deepStrictEqual(await graphNames(page), []);

    for (let n = 0; n < 12; n++) {
      await press(page, "New Graph");
      await waitForText(page, "Graph " + n, ANSWER_MS);
      await chooseSource(page, false);
    }
    await screenshot(page, "main_menu_twelve_graphs.png");
    await press(page, "New Graph");
    await page.waitForTimeout(1000);
    const names = await settledGraphNames(page);
    assert.strictEqual(names.length, 12, names.join(" | "));
    assert.ok(!names.includes("Graph 12"));

    // Another graph's tab opens it.
    await press(page, "Graph 3");
    await waitFor(async () => (await fills(page))["Graph 3"] === OPEN_TAB_FILL, ANSWER_MS, "Graph 3 open");
    assert.notStrictEqual((await fills(page))["Graph 11"], OPEN_TAB_FILL);

    // "Go to Graphs" shows the twelve graphs; the corner brings the menu back with the graphs
    // kept.
    await press(page, "Go to Graphs");
    await waitFor(async () => (await visibleTexts(page)).filter((t) => t.endsWith("Band 1")).length >= 12,
      30000, "twelve graph windows");
    await waitFor(async () => !(await shownTexts(page)).some((t) => t.text === "New Graph"), 10000,
      "the menu to be painted over");
    await screenshot(page, "main_menu_twelve_graph_windows.png");
    await openMenu(page);
    assert.strictEqual((await settledGraphNames(page)).length, 12);
    await screenshot(page, "main_menu_back.png");
  });
});

test("touch taps open the menu and switch its tabs", async () => {
  await withMenuApp(async (app, page) => {
    await openMenu(page, { touch: true });
    await press(page, "New Graph", { touch: true });
    await waitForText(page, "Graph 0", ANSWER_MS);
    await chooseSource(page, true);
    await press(page, "New Graph", { touch: true });
    await waitForText(page, "Graph 1", ANSWER_MS);
    await chooseSource(page, true);
    await waitFor(async () => (await fills(page))["Graph 1"] === OPEN_TAB_FILL, ANSWER_MS, "Graph 1 open");
    await press(page, "Graph 0", { touch: true });
    await waitFor(async () => (await fills(page))["Graph 0"] === OPEN_TAB_FILL, ANSWER_MS, "Graph 0 open");
    assert.notStrictEqual((await fills(page))["Graph 1"], OPEN_TAB_FILL);
    assert.deepStrictEqual(await settledGraphNames(page), ["Graph 0", "Graph 1"]);
    await screenshot(page, "main_menu_touch.png");
  }, { touch: true });
});

// Sends hostile input from the page's own socket: presses and releases far outside the screen,
// at negative coordinates, releases without presses, touches with odd counts. `paced` spreads
// it at about five hundred events a second; otherwise it comes all at once.
async function hostileBurst(page, seed, paced) {
  await page.evaluate(async ([seed0, paced]) => {
    const DOWN = 1101, UP = 1102, MOVE = 1103, WHEEL = 1104, TSTART = 1105, TEND = 1106, TMOVE = 1107;
    const far = [-2147483648, -100000, -1, 0, 1, 5000, 100000, 2147483647];
    let seed = seed0;
    const next = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
    const pause = () => (paced ? new Promise((r) => setTimeout(r, 20)) : null);
    for (let i = 0; i < 50; i++)
      sendWords(UP, [next(1280), next(720), 0]);
    for (let i = 0; i < 400; i++) {
      const x = i % 3 === 0 ? far[next(far.length)] : next(1280);
      const y = i % 3 === 1 ? far[next(far.length)] : next(720);
      sendWords(DOWN, [x, y, next(3)]);
      sendWords(MOVE, [far[next(far.length)], next(720)]);
      sendWords(UP, [x, y, next(3)]);
      if (i % 10 === 0)
        sendWords(WHEEL, [x, y, 1]);
      if (i % 3 === 2)
        await pause();
    }
    for (let i = 0; i < 100; i++) {
      sendWords(TSTART, [1 + next(9), next(1280), far[next(far.length)], -5, -5]);
      sendWords(TMOVE, [1, far[next(far.length)], far[next(far.length)]]);
      sendWords(TEND, [0]);
      if (i % 3 === 2)
        await pause();
    }
    sendWords(DOWN, [200000, -200000, 7]);
    sendWords(UP, [200000, -200000, 7]);
  }, [seed, paced]);
  await page.waitForTimeout(3000);
  // Ups and downs of different buttons leave some held; a browser would release them.
  await page.evaluate(() => { for (const button of [0, 1, 2]) sendWords(1102, [-1, -1, button]); });
  await page.waitForTimeout(500);
}

// The program must survive the burst, and a page must still be able to use its menu. The page
// that sent the burst is loaded again: a browser that floods the program with events is cut off
// by design, and the burst may have left that page's own client in any state.
async function assertMenuWorks(app, page) {
  assert.strictEqual(app.child.exitCode, null, "QevApp ended");
  assert.strictEqual(app.child.signalCode, null, "QevApp was killed by a signal");
  await page.goto(app.url);
  await page.waitForTimeout(1000);
  // Whatever the burst selected, the corner and the menu still answer. A graph it made without
  // a source holds the menu: the user answers the notice and deletes that graph.
  await openMenu(page);
  for (let tries = 0; tries < 13; tries++) {
    await clickText(page, "Graph Setup");
    await page.waitForTimeout(700);
    if (!(await isShown(page, HOLD_NOTICE)))
      break;
    await clickText(page, "OK");
    await page.waitForTimeout(500);
    await clickText(page, "Delete");
    await page.waitForTimeout(700);
  }
  await clickText(page, "Graph Setup");
  await waitFor(() => isShown(page, "New Graph"), ANSWER_MS, "New Graph shown");
  await page.waitForTimeout(500);
  const before = (await settledGraphNames(page)).length;
  await clickText(page, "New Graph");
  if (before < 12)
    await waitFor(async () => (await graphNames(page)).length === before + 1, ANSWER_MS, "one more graph");
  assert.ok((await graphNames(page)).length <= 12);
  if (before < 12)
    await chooseSource(page, false);
}

test("hostile input through the web socket leaves the program and the menu working", async () => {
  await withMenuApp(async (app, page) => {
    await openMenu(page);
    await hostileBurst(page, 7, true);
    await assertMenuWorks(app, page);
    await screenshot(page, "main_menu_after_hostile_input.png");
    await hostileBurst(page, 11, false);
    await assertMenuWorks(app, page);
  });
});
