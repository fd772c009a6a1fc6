// Who may drive the instrument: a page of another site cannot open the drawing socket, and a
// request under a name that is not the instrument's is refused.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const http = require("node:http");
const { withAppAndBrowser, waitForText, waitFor } = require("./qev_harness.js");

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
