// The client script on its own: the page and script are served to chromium from the source
// files, no program runs, and commands are fed to the script's handler directly.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { startBrowser } = require("./qev_harness.js");

const CLIENT = path.resolve(__dirname, "../../web_client");

// The policy the program sends with its served files.
const CSP = "default-src 'none'; img-src 'self' data: ; manifest-src 'self'; script-src 'self'; " +
  "connect-src 'self' ws: wss: ; frame-ancestors 'none'; base-uri 'none';";

async function openClient(browser, headers = {}) {
  const page = await browser.context.newPage();
  await page.route("http://qev.test/**", (route) => {
    const name = new URL(route.request().url()).pathname.slice(1) || "index.html";
    const file = path.join(CLIENT, name);
    if (!fs.existsSync(file))
      return route.fulfill({ status: 404, body: "" });
    const type = name.endsWith(".js") ? "text/javascript" : "text/html";
    return route.fulfill({ status: 200, contentType: type, headers, body: fs.readFileSync(file) });
  });
  await page.goto("http://qev.test/");
  // No program answers here: stop the once-a-second check so it does not draw the closed notice.
  await page.evaluate(() => clearInterval(open_timer));
  return page;
}

// body(page) on the client in a browser of its own, which ends whatever the body does.
async function withClient(body, headers = {}) {
  const browser = await startBrowser();
  try {
    await body(await openClient(browser, headers));
  } finally {
    await browser.close();
  }
}

// Builds a command from 32-bit words (numbers as int, {f: x} as float) and runs it.
function run(page, words) {
  return page.evaluate((words) => {
    const buffer = new ArrayBuffer(4 * words.length);
    const view = new DataView(buffer);
    words.forEach((w, i) => {
      if (typeof w === "object")
        view.setFloat32(4 * i, w.f, true);
      else
        view.setInt32(4 * i, w, true);
    });
    view.setInt32(4, buffer.byteLength, true);
    execute(buffer);
  }, words);
}

test("client layers, text placement, graph runs and the rejected beep", () => withClient(async (page) => {
  // Moving the hidden overlay 3 onto the visible layer 1 takes layer 1's place in one step.
  const moved = await page.evaluate(() => {
    setLayerVisibility(3);
    svg_layer[3].appendChild(createNode("circle", { id: "new_overlay" }));
    const old_index = Array.prototype.indexOf.call(svg.children, svg_layer[1]);
    moveLayerToLayer(3, 1);
    return {
      same_place: svg.children[old_index] === svg_layer[1],
      has_overlay: svg_layer[1].querySelector("#new_overlay") !== null,
      three_empty: svg_layer[3].childNodes.length === 0,
      three_hidden: !svg_layer_visible[3] && !svg.contains(svg_layer[3]),
    };
  });
  assert.deepStrictEqual(moved, { same_place: true, has_overlay: true, three_empty: true, three_hidden: true });

  // A text with flags 0x11 at (100, 50) in size 20: left edge at 100 - w/2, baseline at 55.
  await run(page, [108, 0, 20, 9, 0x766c6548, 0x63697465, 0x00000061]);  // font 20 "Helvetica"
  await run(page, [201, 0, 0]);
  await run(page, [107, 0, 0xFFFFFFFF | 0, 0x11, { f: 100 }, { f: 50 }, 2, 0x00004948]);  // "HI"
  const text = await page.evaluate(() => {
    const t = svg_layer[0].lastChild;
    text_sizing.textContent = "HI";
    return { x: Number(t.getAttribute("x")), y: Number(t.getAttribute("y")), w: text_sizing.getBBox().width,
      content: t.textContent };
  });
  assert.strictEqual(text.content, "HI");
  assert.ok(Math.abs(text.x - (100 - text.w / 2)) < 0.01, JSON.stringify(text));
  assert.strictEqual(text.y, 55);

  // Five columns with the middle one NaN give two outlines; only the last one valid gives none.
  const nan = { f: NaN };
  const graph = (columns) => [105, 0, 0x00FF00FF, columns.length / 2, { f: 0 }, { f: 1 }, { f: 0 }, { f: 4 },
    { f: 0 }, { f: 1 }, { f: 0 }, { f: 0 }, { f: 100 }, { f: 100 }, 1, ...columns];
  await run(page, graph([{ f: 0.1 }, { f: 0.2 }, { f: 0.3 }, { f: 0.4 }, nan, nan, { f: 0.5 }, { f: 0.6 },
    { f: 0.7 }, { f: 0.8 }]));
  await run(page, graph([nan, nan, nan, nan, nan, nan, nan, nan, { f: 0.5 }, { f: 0.6 }]));
  const outlines = await page.evaluate(() =>
    Array.from(svg_layer[0].querySelectorAll("foreignObject.plot canvas"))
      .map((canvas) => canvas.curves.map((c) => c.runs.length)));
  assert.deepStrictEqual(outlines, [[2, 0]]);  // one plot area, two curves

  // A rejected beep flashes white for a moment; a second one inside the flash does not flash again.
  const flashes = await page.evaluate(async () => {
    const white = () => Array.from(svg.children).filter((e) => e.getAttribute("fill") === "#ffffff").length;
    do_beep(3);
    const during = white();
    do_beep(3);
    const still_one = white();
    await new Promise((r) => setTimeout(r, 200));
    return [during, still_one, white()];
  });
  assert.deepStrictEqual(flashes, [1, 1, 0]);

  // Layer numbers out of range are refused with a message.
  const messages = [];
  page.on("console", (m) => messages.push(m.text()));
  await page.evaluate(() => { clearLayer(32); moveLayerToLayer(-1, 2); });
  await page.waitForTimeout(100);
  assert.ok(messages.some((m) => m.startsWith("Layer 32 is out of range in clearLayer().")), messages.join("|"));
  assert.ok(messages.some((m) => m.includes("layer_from=-1 or layer_to=2 is out of range in swapLayerNumbers()")));
}));

test("curves are drawn on their plot's canvas, copied with their layer, cleared for reuse and saved in snapshots", () => withClient(async (page) => {
  // A flat green curve at value v in the 100 x 100 plot area at (10, 20): canvas row (1 - v) x 100.
  const flat = (v) => [105, 0, 0x00FF00FF, 5, { f: 0 }, { f: 1 }, { f: 0 }, { f: 4 }, { f: 0 }, { f: 1 },
    { f: 10 }, { f: 20 }, { f: 100 }, { f: 100 }, 1, ...Array(10).fill({ f: v })];
  const frame = async (v) => {
    await run(page, [201, 0, 3]);
    await run(page, flat(v));
    await page.evaluate(() => moveLayerToLayer(3, 1));
  };
  const shown = () => page.evaluate(() => {
    const canvas = svg_layer[1].querySelector("foreignObject.plot canvas");
    const green = (y) => canvas.getContext("2d").getImageData(50, y, 1, 1).data[1];
    window.firstCanvas = window.firstCanvas || canvas;
    return { same_as_first: canvas === window.firstCanvas, at_50: green(50), at_80: green(80) };
  });
  await frame(0.5);
  assert.deepStrictEqual(await shown(), { same_as_first: true, at_50: 255, at_80: 0 });
  await frame(0.5);
  await frame(0.2);  // the third frame takes the first frame's canvas, cleared
  assert.deepStrictEqual(await shown(), { same_as_first: true, at_50: 0, at_80: 255 });

  // A copied layer has a canvas of its own with the same picture.
  const copied = await page.evaluate(() => {
    copyLayerToLayer(1, 0);
    const canvas = svg_layer[0].querySelector("foreignObject.plot canvas");
    return { own: canvas !== svg_layer[1].querySelector("foreignObject.plot canvas"),
      at_80: canvas.getContext("2d").getImageData(50, 80, 1, 1).data[1], curves: canvas.curves.length };
  });
  assert.deepStrictEqual(copied, { own: true, at_80: 255, curves: 1 });

  // A snapshot shows each plot as an image (a canvas does not serialise).
  await page.evaluate(() => setLayerVisibility(3));
  const [download] = await Promise.all([page.waitForEvent("download"), page.evaluate(() => saveSnapshot())]);
  const text = fs.readFileSync(await download.path(), "utf8");
  assert.match(text, /<image [^>]*href="data:image\/png;base64,/);
  assert.doesNotMatch(text, /foreignObject/);
}));

test("a zoomed-in curve fills along its outline and a see-through one lays its colour over", () => withClient(async (page) => {
  // Two columns 100 px apart in the 100 x 100 plot at (0, 0), from value 0 to 1: a slanted line.
  const curve = (rgba, columns) => [105, 0, rgba, columns.length / 2, { f: 0 }, { f: 1 }, { f: 0 }, { f: 1 },
    { f: 0 }, { f: 1 }, { f: 0 }, { f: 0 }, { f: 100 }, { f: 100 }, 1, ...columns.map((f) => ({ f }))];
  await page.evaluate(() => setLayerVisibility(1));
  await run(page, curve(0x00FF00FF, [0, 0, 1, 1]));
  await run(page, curve(0xFF000080, [0, 0, 1, 1]));  // half-transparent red on the same line
  const pixel = (x, y) => page.evaluate(([x, y]) => Array.from(
    svg_layer[0].querySelector("foreignObject.plot canvas").getContext("2d").getImageData(x, y, 1, 1).data), [x, y]);
  const cases = [
    { at: [25, 74], drawn: true }, { at: [50, 49], drawn: true }, { at: [75, 24], drawn: true },
    { at: [50, 20], drawn: false }, { at: [50, 80], drawn: false }, { at: [25, 40], drawn: false },
  ];
  for (const { at, drawn } of cases) {
    const [r, g, , a] = await pixel(...at);
    if (!drawn) {
      assert.strictEqual(a, 0, "nothing at " + at);
      continue;
    }
    assert.strictEqual(a, 255, "drawn at " + at);
    assert.ok(Math.abs(r - 128) <= 2 && Math.abs(g - 127) <= 2, "red over green at " + at + ": " + [r, g]);
  }
}));

test("a steep zoomed-in curve is drawn solid: each pixel column covers the outline across it", () => withClient(async (page) => {
  // A time trace zoomed in: eleven samples 10 px apart in the 100 x 100 plot, swinging between
  // 0 and 1, so each stretch climbs 100 px over 10. Drawn as the monitor draws it, a pixel column
  // covers its stretch from its left edge to its right: about 10 px each, no gaps.
  const values = [0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0];
  const columns = values.flatMap((v) => [v, v]);
  await page.evaluate(() => setLayerVisibility(1));
  await run(page, [105, 0, 0x00FF00FF, values.length, { f: 0 }, { f: 10 }, { f: 0 }, { f: 100 },
    { f: 0 }, { f: 1 }, { f: 0 }, { f: 0 }, { f: 100 }, { f: 100 }, 1, ...columns.map((f) => ({ f }))]);
  const drawn = await page.evaluate(() => {
    const data = svg_layer[0].querySelector("foreignObject.plot canvas").getContext("2d")
      .getImageData(0, 0, 100, 100).data;
    const rows = [];
    for (let x = 0; x < 100; x++) {
      const at = [];
      for (let y = 0; y < 100; y++)
        if (data[4 * (100 * y + x) + 3] === 255) at.push(y);
      rows.push(at);
    }
    return rows;
  });
  const total = drawn.reduce((n, at) => n + at.length, 0);
  assert.ok(total >= 900 && total <= 1300, "pixels drawn " + total + ", a solid line about 1000");
  drawn.forEach((at, x) => {
    assert.ok(at.length >= 9, "pixel column " + x + " holds " + at.length);
    assert.strictEqual(at[at.length - 1] - at[0] + 1, at.length, "pixel column " + x + " in one piece");
  });
}));

test("a plot drawn after the browser's zoom changed takes a canvas of its new size", () => withClient(async (page) => {
  // Frames of a flat green curve at value 0.5 in a plot of w x h page pixels, moved into view.
  const frame = async (w, h) => {
    await run(page, [201, 0, 3]);
    await run(page, [105, 0, 0x00FF00FF, 2, { f: 0 }, { f: 1 }, { f: 0 }, { f: 1 }, { f: 0 }, { f: 1 },
      { f: 0 }, { f: 0 }, { f: w }, { f: h }, 1, { f: 0.5 }, { f: 0.5 }, { f: 0.5 }, { f: 0.5 }]);
    await page.evaluate(() => moveLayerToLayer(3, 1));
  };
  await page.evaluate(() => setLayerVisibility(2));
  await frame(100, 50);
  await frame(100, 50);  // the first frame's canvas is now a spare of 100 x 50 pixels
  // Zoomed to 200 %: a 50 x 25 plot also takes 100 x 50 pixels, each page pixel two.
  await page.evaluate(() => Object.defineProperty(window, "devicePixelRatio", { get: () => 2, configurable: true }));
  await frame(50, 25);
  const shown = await page.evaluate(() => {
    const canvas = svg_layer[1].querySelector("foreignObject.plot canvas");
    const green = (y) => canvas.getContext("2d").getImageData(10, y, 1, 1).data[1];
    return { width: canvas.style.width, pixels: canvas.width, middle: green(24) + green(25), quarter: green(12) };
  });
  assert.deepStrictEqual(shown, { width: "50px", pixels: 100, middle: 510, quarter: 0 });
}));

test("texts take a font of the measures the program lays them out with", () => withClient(async (page) => {
  // The program measures with FreeSans; this machine has no Helvetica, and its default font
  // (DejaVu Sans) is wider, which ran texts out of their frames.
  await run(page, [108, 0, 30, 9, 0x766c6548, 0x63697465, 0x00000061]);  // font 30 "Helvetica"
  const widths = await page.evaluate(() => {
    text_sizing.textContent = "ADC 4915.2, DAC 2457.6 MHz";
    const drawn = text_sizing.getBBox().width;
    const width = (family) => {
      text_sizing.setAttribute("font-family", family);
      return text_sizing.getBBox().width;
    };
    return { drawn, program: width("FreeSans"), fallback: width("sans-serif") };
  });
  assert.strictEqual(widths.drawn, widths.program, JSON.stringify(widths));
  assert.notStrictEqual(widths.fallback, widths.program, "the default font would show nothing here");
}));

test("the drawing fills the window from its top-left corner", () => withClient(async (page) => {
  // The measuring element must take no room in the page, or it pushes the drawing down a
  // line and cuts off its bottom.
  const place = await page.evaluate(() => {
    const r = svg.getBoundingClientRect();
    return { top: r.top, left: r.left, bottom: r.bottom, inner: window.innerHeight };
  });
  assert.deepStrictEqual(place, { top: 0, left: 0, bottom: place.inner, inner: place.inner });
}, { "content-security-policy": CSP }));
