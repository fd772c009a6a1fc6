// Mouse, wheel and touch on the drawing, sent to the program in drawing coordinates, and the
// page's own keys: Ctrl+D saves a snapshot of the drawing as an SVG file.
import * as P from "./protocol.js";
import { page, createNode } from "./drawing.js";
import { showPlot } from "./plots.js";
import { resumeAudio } from "./sounds.js";
import { sendWords, reportWindowSize } from "./connection.js";

// Mouse buttons held, one bit each: moves are sent only while one is down.
const input = { buttons_down: 0 };

function svgCoords(client_x, client_y) {
  const point = page.svg.createSVGPoint();
  point.x = client_x;
  point.y = client_y;
  const p = point.matrixTransform(page.svg.getScreenCTM().inverse());
  return [Math.trunc(p.x), Math.trunc(p.y)];
}

function suppress(e) {
  e.preventDefault();
  e.stopPropagation();
}

function touchWords(e) {
  const words = [e.touches.length];
  for (let i = 0; i < e.touches.length; i++)
    words.push(...svgCoords(e.touches[i].clientX, e.touches[i].clientY));
  return words;
}

function dateStamp(d) {
  const two = (n) => (n < 10 ? "0" : "") + n;
  return (
    "graph_" +
    d.getFullYear() +
    "_" +
    two(d.getMonth() + 1) +
    "_" +
    two(d.getDate()) +
    "_at_" +
    two(d.getHours()) +
    "." +
    two(d.getMinutes()) +
    "." +
    two(d.getSeconds()) +
    ".svg"
  );
}

export function saveSnapshot() {
  const svg = page.svg;
  const rect = createNode("rect", {
    x: 0,
    y: 0,
    width: window.innerWidth,
    height: window.innerHeight,
    fill: "#000000",
  });
  svg.insertBefore(rect, svg.firstChild);
  // Canvases do not serialise: the copy shows each plot's picture as an image in its place.
  const copy = svg.cloneNode(true);
  const plots = svg.querySelectorAll("foreignObject.plot");
  plots.forEach((holder) => showPlot(holder.plot));
  copy.querySelectorAll("foreignObject.plot").forEach((holder, i) => {
    const image = createNode("image", { href: plots[i].plot.canvas.toDataURL("image/png") });
    for (const name of ["x", "y", "width", "height"])
      image.setAttribute(name, holder.getAttribute(name));
    holder.replaceWith(image);
  });
  const text = new XMLSerializer().serializeToString(copy);
  rect.remove();
  const link = document.createElement("a");
  link.href = "data:image/svg+xml;base64," + btoa(unescape(encodeURIComponent(text)));
  link.download = dateStamp(new Date());
  document.body.appendChild(link);
  link.click();
  link.remove();
}

// A pointer event's point and button, as the button events carry them.
const at = (e) => svgCoords(e.clientX, e.clientY);

export function installInput() {
  const svg = page.svg;
  const active = { passive: false };
  svg.addEventListener("mousedown", (e) => {
    suppress(e);
    resumeAudio();
    input.buttons_down |= 1 << e.button;
    sendWords(P.WS_EVENT_BUTTON_DOWN, [...at(e), e.button]);
  });
  svg.addEventListener("mouseup", (e) => {
    suppress(e);
    input.buttons_down &= ~(1 << e.button);
    sendWords(P.WS_EVENT_BUTTON_UP, [...at(e), e.button]);
  });
  svg.addEventListener("mousemove", (e) => {
    suppress(e);
    if (input.buttons_down) sendWords(P.WS_EVENT_MOUSE_MOVE, at(e));
  });
  svg.addEventListener(
    "wheel",
    (e) => {
      suppress(e);
      if (e.deltaY === 0) return;
      sendWords(P.WS_EVENT_WHEEL, [...at(e), e.deltaY > 0 ? 1 : -1]);
    },
    active,
  );
  const handler = (type, resume) => (e) => {
    suppress(e);
    if (resume) resumeAudio();
    sendWords(type, touchWords(e));
  };
  const later = [
    ["touchmove", P.WS_EVENT_TOUCHMOVE, false],
    ["touchend", P.WS_EVENT_TOUCHEND, true],
    ["touchcancel", P.WS_EVENT_TOUCHCANCEL, false],
  ];
  const started = handler(P.WS_EVENT_TOUCHSTART, true);
  svg.addEventListener(
    "touchstart",
    (e) => {
      // A touch's later events go to the element it began on, and no longer reach the drawing
      // once a redraw has taken that element off the page: it hears them itself.
      const target = e.target;
      if (target !== svg && !target.qev_touch) {
        target.qev_touch = true;
        for (const [name, type, resume] of later) {
          const send = handler(type, resume);
          target.addEventListener(
            name,
            (t) => {
              t.stopPropagation();
              send(t);
            },
            active,
          );
        }
      }
      started(e);
    },
    active,
  );
  for (const [name, type, resume] of later)
    svg.addEventListener(name, handler(type, resume), active);
  document.addEventListener("contextmenu", suppress);
  document.addEventListener("selectstart", suppress);
  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey && (e.key === "d" || e.key === "D")) {
      suppress(e);
      saveSnapshot();
    }
  });
  window.addEventListener("resize", reportWindowSize);
}
