// Who may drive the instrument: a page of another site cannot open the drawing socket, a
// request under a name that is not the instrument's is refused, and with a control password a
// browser watches until it logs in.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { withAppAndBrowser, waitForText, waitFor, visibleTexts, controlBar, waitForBar, BIN } =
  require("./qev_harness.js");

const CONFIG = process.env.QEV_CONFIG || path.resolve(__dirname, "../../config/qevapp.config");

// What a page of this origin finds when it opens the instrument's socket: "open" or "error".
async function socketFrom(page, port) {
  return page.evaluate((p) => new Promise((resolve) => {
    const ws = new WebSocket("ws://127.0.0.1:" + p + "/", "lws-qev");
    ws.onopen = () => { ws.close(); resolve("open"); };
    ws.onerror = () => resolve("error");
  }), port);
}

function getWithHost(port, host) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port, path: "/", headers: { Host: host } },
      (r) => { r.resume(); r.on("end", () => resolve(r.statusCode)); });
    request.on("error", reject);
    request.end();
  });
}

test("a page of another site cannot open the instrument's socket; the instrument's own can", async () => {
  // Another site: a small server on another local port.
  const other = http.createServer((q, r) => { r.writeHead(200, { "content-type": "text/html" }); r.end("<p>other</p>"); });
  await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
  try {
    await withAppAndBrowser(async (app, browser) => {
      const own = await browser.context.newPage();
      await own.goto(app.url);
      await waitForText(own, "Qev App");
      assert.strictEqual(await socketFrom(own, app.port), "open");

      const foreign = await browser.context.newPage();
      await foreign.goto("http://127.0.0.1:" + other.address().port + "/");
      assert.strictEqual(await socketFrom(foreign, app.port), "error");
      await waitFor(() => app.output().includes("Refused a web socket because its Origin is another site."),
        10000, "the refusal in the log");
      // The instrument's page goes on being drawn for.
      await waitForText(own, "Qev App");

      // DNS rebinding: the instrument's name is not the attacker's.
      assert.strictEqual(await getWithHost(app.port, "attacker.example:" + app.port), 403);
      assert.strictEqual(await getWithHost(app.port, "127.0.0.1:" + app.port), 200);
      assert.strictEqual(await getWithHost(app.port, "localhost:" + app.port), 200);
    });
  } finally {
    other.close();
  }
});

// A configuration of its own with a control password set as a user sets it.
function configWithPassword(password) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qev-password-"));
  const file = path.join(dir, "qevapp.config");
  fs.copyFileSync(CONFIG, file);
  const r = spawnSync(path.join(BIN, "QevApp"), ["-configfile", file, "-set-password"],
    { input: password + "\n", encoding: "utf8" });
  assert.strictEqual(r.status, 0, r.stdout);
  assert.ok(!fs.readFileSync(file, "utf8").includes(password));
  return { file, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

test("with a password a browser only watches until it logs in; wrong passwords wait", async () => {
  const config = configWithPassword("bench seven");
  try {
    await withAppAndBrowser(async (app, browser) => {
      const page = await browser.context.newPage();
      await page.goto(app.url);
      await waitForBar(page, "Watching. Log in to take control.");
      await waitForText(page, "Qev App");
      // Its clicks reach no menu: the top-left corner opens none.
      await page.mouse.click(20, 20);
      await page.waitForTimeout(1500);
      assert.ok(!(await visibleTexts(page)).includes("Graph Setup"));

      await page.click("#take_control");  // "Log in"
      await page.waitForURL(/\/login$/);
      await page.fill("input[name=password]", "bench 8");
      const asked = Date.now();
      await page.click("button[type=submit]");
      await page.waitForSelector("text=Wrong password");
      assert.ok(Date.now() - asked >= 900, "answered after " + (Date.now() - asked) + " ms");
      assert.match(app.output(), /Control password refused from [0-9.:]+ \(1 in a row\); answered after 1000 ms\./);
      assert.ok(!app.output().includes("bench 8"));

      await page.fill("input[name=password]", "bench seven");
      await page.click("button[type=submit]");
      await page.waitForURL(app.url);
      const cookies = await browser.context.cookies();
      const session = cookies.find((c) => c.name === "qev_session");
      assert.ok(session && session.httpOnly && session.sameSite === "Strict" && session.expires === -1,
        JSON.stringify(cookies));
      // Logged in and alone, it is in charge: the corner opens the menu.
      await waitForText(page, "Qev App");
      await waitFor(async () => (await controlBar(page)) === null, 20000, "the page in charge");
      await waitFor(async () => {
        await page.mouse.click(20, 20);
        await page.waitForTimeout(500);
        return (await visibleTexts(page)).includes("Graph Setup");
      }, 30000, "the main menu");
    }, { config: config.file });
  } finally {
    config.remove();
  }
});
