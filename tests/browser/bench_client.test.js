// The benches' client without a browser (bench/web/raw_socket_client.js) answers the server's
// pings, as a browser does: the server drops a connection that leaves one unanswered, which ended
// every bench longer than five minutes.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const net = require("node:net");
const path = require("node:path");
const { openRawClient, nextFrame } = require(path.join(__dirname, "../../bench/web/raw_socket_client.js"));

test("the benches' raw client answers a ping with a pong of the same payload", async () => {
  let pong = null;
  const server = net.createServer((socket) => {
    let buffer = Buffer.alloc(0), upgraded = false;
    socket.on("data", (d) => {
      buffer = Buffer.concat([buffer, d]);
      if (!upgraded) {
        const end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
          return;
        upgraded = true;
        buffer = buffer.subarray(end + 4);
        socket.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
          "Sec-WebSocket-Protocol: lws-qev\r\n\r\n");
        socket.write(Buffer.from([0x89, 4, 1, 2, 3, 4]));
      }
      for (let f; (f = nextFrame(buffer));) {
        buffer = buffer.subarray(f.size);
        if (f.opcode === 10)
          pong = { masked: f.mask !== null, payload: [...f.payload].map((b, i) => b ^ f.mask[i % 4]) };
      }
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const client = await openRawClient(server.address().port);
  try {
    const deadline = Date.now() + 5000;
    while (!pong && Date.now() < deadline)
      await new Promise((resolve) => setTimeout(resolve, 20));
    assert.deepStrictEqual(pong, { masked: true, payload: [1, 2, 3, 4] });
  } finally {
    client.close();
    server.close();
  }
});
