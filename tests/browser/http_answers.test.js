// The HTTP side of a running QevApp, asked with Node's own client (paths sent exactly as written).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const http = require("node:http");
const { startQevApp, waitFor } = require("./qev_harness.js");

function get(port, path) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port, path, method: "GET" }, (response) => {
      const chunks = [];
      response.on("data", (c) => chunks.push(c));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks).toString("latin1") }));
    });
    request.on("error", reject);
    request.end();
  });
}

const SECURITY_HEADERS = {
  "content-security-policy": "default-src 'none'; img-src 'self' data: ; manifest-src 'self'; script-src 'self'; " +
    "connect-src 'self' ws: wss: ; frame-ancestors 'none'; base-uri 'none';",
  "referrer-policy": "no-referrer",
  "x-content-type-options": "nosniff",
  "x-frame-options": "deny",
  "x-xss-protection": "1; mode=block",
};

test("the running program answers HTTP as a browser and a phone expect", async () => {
  const app = await startQevApp();
  try {
    const root = await get(app.port, "/");
    assert.strictEqual(root.status, 200);
    assert.match(root.body, /<script type="module" src="\/qev_drawing.js"><\/script>/);
    for (const [name, value] of Object.entries(SECURITY_HEADERS))
      assert.strictEqual(root.headers[name], value, name);
    const htm = await get(app.port, "/index.htm");
    assert.strictEqual(htm.body, root.body);
    assert.strictEqual(htm.headers["x-frame-options"], "deny");

    const probe = await get(app.port, "/generate_204");
    assert.strictEqual(probe.status, 204);
    assert.strictEqual(probe.headers["content-length"], "0");
    assert.match(probe.headers["date"], /GMT$/);
    assert.strictEqual(probe.body, "");

    const portal = await get(app.port, "/hotspot-detect.html");
    assert.match(portal.body, /<TITLE>Success<\/TITLE>.*<BODY>Success<\/BODY>/);

    for (const path of ["/nothing.html", "/opt/Qev/Documents/../../etc/passwd"]) {
      const before = app.output().length;
      const answer = await get(app.port, path);
      assert.strictEqual(answer.status, 200, path);
      assert.strictEqual(answer.body, root.body, path);
      assert.doesNotMatch(answer.body, /root:/);
      await waitFor(() => app.output().slice(before).includes("Served \"index.html\" instead."), 10000,
        "the report for " + path);
      const report = app.output().slice(before);
      assert.match(report, /Error for HTTP request of unhandled file ".*"!\n   (Requested file doesn't have the correct prefix|Can't open file)/);
    }
  } finally {
    await app.stop();
  }
});
