// The web socket to the program: opening it, sending events, the window's size, and the
// acknowledgement of the graphs drawn, repeated once a second while the socket is open.
import {
  WS_EVENT_GRAPH_COUNT_UPDATE,
  WS_EVENT_RESIZE,
  wordsEvent,
  floatsEvent,
} from "./protocol.js";
import { page, showClosedNotice } from "./drawing.js";

export const connection = {
  ws: null,
  last_graph_count_received: 0,
  resize_timer: null,
  open_timer: null,
};

function isOpen() {
  return connection.ws && connection.ws.readyState === WebSocket.OPEN;
}

export function sendWords(type, values) {
  if (isOpen()) connection.ws.send(wordsEvent(type, values));
}

export function sendFloats(type, values) {
  if (isOpen()) connection.ws.send(floatsEvent(type, values));
}

function sendGraphCount() {
  sendWords(WS_EVENT_GRAPH_COUNT_UPDATE, [connection.last_graph_count_received]);
}

// A graph command arrived: the program sends more once the browser keeps up.
export function acknowledgeGraph(graph_count) {
  connection.last_graph_count_received = graph_count;
  sendGraphCount();
}

function socketUrl() {
  const scheme = document.URL.substring(0, 5) === "https" ? "wss://" : "ws://";
  return scheme + window.location.host + "/";
}

export function reportWindowSize() {
  if (connection.resize_timer) clearTimeout(connection.resize_timer);
  // Some browsers report the new size late.
  connection.resize_timer = setTimeout(() => {
    connection.resize_timer = null;
    const w = window.innerWidth,
      h = window.innerHeight;
    page.svg.setAttribute("width", "100%");
    page.svg.setAttribute("height", "100%");
    page.svg.setAttribute("viewBox", "0 0 " + w + " " + h);
    sendWords(WS_EVENT_RESIZE, [w, h]);
  }, 200);
}

// onCommand(buffer) is called with each whole message of at least a header.
export function connect(onCommand) {
  const ws = new WebSocket(socketUrl(), "lws-qev");
  connection.ws = ws;
  ws.binaryType = "arraybuffer";
  ws.onopen = reportWindowSize;
  ws.onmessage = (message) => {
    if (message.data instanceof ArrayBuffer && message.data.byteLength >= 8)
      onCommand(message.data);
  };
}

function checkIfOpen() {
  if (isOpen()) {
    sendGraphCount();
    return;
  }
  console.log("Graph Connection has closed.\n");
  clearInterval(connection.open_timer);
  showClosedNotice();
}

export function watchConnection() {
  connection.open_timer = setInterval(checkIfOpen, 1000);
}
