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
  retry_timer: null,
  retries: 0,
  // The last size sent lay outside what the program takes: it closes the socket for that.
  bad_size_sent: false,
  closed_handled: false,
};

// After a closed connection the program is asked again every RETRY_MS; one that stays away for
// good is asked ever more rarely, up to RETRY_MAX_MS, so a page left open neither loads the
// network nor fills the console with the browser's failed requests.
const RETRY_MS = 1500;
const RETRY_FAST_COUNT = 80;
const RETRY_MAX_MS = 10000;

// A page whose socket closed within SHORT_LIFE_MS of its loading did not get a working
// connection: reloading it at once would only do the same again. Each such page in a row waits
// twice as long before it asks the program (from SHORT_LIFE_WAIT_MS up to SHORT_LIFE_WAIT_MAX_MS);
// the count lives in the tab's session storage, across the reloads.
const SHORT_LIFE_MS = 10000;
const SHORT_LIFE_WAIT_MS = 2000;
const SHORT_LIFE_WAIT_MAX_MS = 60000;
const SHORT_LIVES_KEY = "qev_short_lives";

// The sizes the program takes; another makes it close the socket.
const SIZE_MIN = 101;
const SIZE_MAX = 19999;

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
    const fits = (n) => n >= SIZE_MIN && n <= SIZE_MAX;
    const good = fits(w) && fits(h);
    if (isOpen()) {
      connection.bad_size_sent = !good;
      sendWords(WS_EVENT_RESIZE, [w, h]);
    } else if (connection.closed_handled && connection.bad_size_sent && good) {
      // Closed for a size it could not take, the page tries again once it has one that fits.
      connection.bad_size_sent = false;
      scheduleRetry();
    }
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

function shortLives() {
  try {
    return Number(sessionStorage.getItem(SHORT_LIVES_KEY)) || 0;
  } catch {
    return 0;
  }
}

function setShortLives(n) {
  try {
    sessionStorage.setItem(SHORT_LIVES_KEY, String(n));
  } catch {
    // No storage: every page counts as the first.
  }
}

// A socket still connecting is not closed: a slow link opens it late.
function isClosed() {
  return (
    !connection.ws ||
    connection.ws.readyState === WebSocket.CLOSED ||
    connection.ws.readyState === WebSocket.CLOSING
  );
}

function checkIfOpen() {
  if (isOpen()) {
    sendGraphCount();
    // A page that kept its connection this long worked.
    if (performance.now() > SHORT_LIFE_MS && shortLives()) setShortLives(0);
    return;
  }
  if (!isClosed()) return;
  console.log("Graph Connection has closed.\n");
  clearInterval(connection.open_timer);
  connection.closed_handled = true;
  showClosedNotice();
  // The program closed it for the size this page sent: the page waits for a size that fits.
  if (connection.bad_size_sent) return;
  let wait = 0;
  if (performance.now() < SHORT_LIFE_MS) {
    const lives = shortLives();
    wait = Math.min(SHORT_LIFE_WAIT_MAX_MS, SHORT_LIFE_WAIT_MS * Math.pow(2, lives));
    setShortLives(lives + 1);
  }
  scheduleRetry(wait);
}

function retryDelay() {
  const slower = Math.max(0, connection.retries - RETRY_FAST_COUNT);
  return Math.min(RETRY_MAX_MS, RETRY_MS * Math.pow(1.1, slower));
}

function scheduleRetry(extra = 0) {
  connection.retry_timer = setTimeout(askProgram, retryDelay() + extra);
}

// A small file of the program's, never from a cache: once it comes, the program is back, and
// the page loads again, taking the program's client as it is now.
async function askProgram() {
  connection.retry_timer = null;
  connection.retries++;
  try {
    const answer = await fetch("/manifest.json", { cache: "no-store" });
    // Looked at again: only a page whose socket is closed, and not for its size, reloads.
    if (connection.bad_size_sent || !isClosed()) return;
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
