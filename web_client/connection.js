// The web socket to the program: opening it, sending events, the window's size, and the
// acknowledgement of the graphs drawn, repeated once a second while the socket is open.
import {
  WS_EVENT_GRAPH_COUNT_UPDATE,
  WS_EVENT_RESIZE,
  wordsEvent,
  floatsEvent,
} from "./protocol.js";
import { page, showClosedNotice } from "./drawing.js";
import { fitPicture } from "./control_bar.js";

export const connection = {
  ws: null,
  last_graph_count_received: 0,
  resize_timer: null,
  open_timer: null,
  retry_timer: null,
  retries: 0,
};

// After a closed connection the program is asked again every RETRY_MS; one that stays away for
// good is asked ever more rarely, up to RETRY_MAX_MS, so a page left open neither loads the
// network nor fills the console with the browser's failed requests.
const RETRY_MS = 1500;
const RETRY_FAST_COUNT = 80;
const RETRY_MAX_MS = 10000;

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
    fitPicture(w, h);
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
  scheduleRetry();
}

function retryDelay() {
  const slower = Math.max(0, connection.retries - RETRY_FAST_COUNT);
  return Math.min(RETRY_MAX_MS, RETRY_MS * Math.pow(1.1, slower));
}

function scheduleRetry() {
  connection.retry_timer = setTimeout(askProgram, retryDelay());
}

// A small file of the program's, never from a cache: once it comes, the program is back, and
// the page loads again, taking the program's client as it is now.
async function askProgram() {
  connection.retries++;
  try {
    const answer = await fetch("/manifest.json", { cache: "no-store" });
    if (answer.ok) {
      window.location.reload();
      return;
    }
  } catch {
    // Not there yet.
  }
  scheduleRetry();
}

export function watchConnection() {
  connection.open_timer = setInterval(checkIfOpen, 1000);
}
