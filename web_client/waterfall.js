// Waterfall pictures: each is kept between frames, by the id the program gives it, on two
// canvases in turn. A command draws the shown canvas, moved down, onto the other one, puts the
// rows it carries there and adds that one to the current layer: the overlay is built anew every
// frame and shown only once it is whole, so the shown picture stays on the page until then (one
// canvas moved from layer to layer would be missing from the page in between).
import * as D from "./drawing.js";

// The colour map's anchors (viridis), level 1 to level 255; the program's
// toolkit/waterfall_picture.h holds the same list.
export const WATERFALL_ANCHORS = [
  0x440154, 0x482878, 0x3e4a89, 0x31688e, 0x26828e, 0x1f9e89, 0x35b779, 0x6dcd59, 0xb4de2c,
  0xfde725,
];

// Level to pixel as the canvas's bytes read in memory (little-endian RGBA); level 0 is clear.
const palette = (() => {
  const out = new Uint32Array(256);
  for (let level = 1; level < 256; level++) {
    const t = ((level - 1) / 254) * (WATERFALL_ANCHORS.length - 1);
    const a = Math.min(Math.floor(t), WATERFALL_ANCHORS.length - 2);
    const f = t - a;
    const channel = (shift) => {
      const c0 = (WATERFALL_ANCHORS[a] >> shift) & 0xff;
      const c1 = (WATERFALL_ANCHORS[a + 1] >> shift) & 0xff;
      return Math.round(c0 + (c1 - c0) * f);
    };
    out[level] = ((0xff << 24) | (channel(0) << 16) | (channel(8) << 8) | channel(16)) >>> 0;
  }
  return out;
})();

// By id; each with the frame that last drew it.
const pictures = new Map();
let frame = 0;

function newSide(width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
  canvas.style.display = "block";
  const holder = D.createNode("foreignObject", {
    class: "waterfall",
    "pointer-events": "none",
    width,
    height,
  });
  holder.appendChild(canvas);
  // What reads the page (the browser tests) counts the rows put.
  canvas.rows_put = 0;
  return { canvas, context: canvas.getContext("2d"), holder };
}

function pictureFor(c) {
  let p = pictures.get(c.id);
  if (!p || p.width !== c.width || p.height !== c.height) {
    p = {
      sides: [newSide(c.width, c.height), newSide(c.width, c.height)],
      front: 0,
      width: c.width,
      height: c.height,
    };
    pictures.set(c.id, p);
  }
  p.frame = frame;
  return p;
}

// A canvas's pixels go with its size, at once rather than at the next collection.
function release(p) {
  for (const side of p.sides) {
    side.holder.remove();
    side.canvas.width = 0;
    side.canvas.height = 0;
  }
}

// A frame's overlay is shown (the program ends every frame with a layer move): a picture it did
// not draw is no longer on the page, and the program sends it whole should it come back.
export function frameShown() {
  for (const [id, p] of pictures)
    if (p.frame !== frame) {
      release(p);
      pictures.delete(id);
    }
  frame++;
}

export function drawWaterfall(c) {
  const p = pictureFor(c);
  const front = p.sides[p.front];
  let side = front;
  // Later commands of a frame (a history in several parts) go on drawing the same side.
  if (front.holder.parentNode !== D.currentLayer()) {
    p.front = 1 - p.front;
    side = p.sides[p.front];
    side.context.globalCompositeOperation = "copy";
    if (c.scroll >= 0) side.context.drawImage(front.canvas, 0, c.scroll);
    else side.context.clearRect(0, 0, p.width, p.height);
    side.context.globalCompositeOperation = "source-over";
    side.canvas.rows_put = front.canvas.rows_put;
  } else if (c.scroll !== 0) {
    side.context.globalCompositeOperation = "copy";
    if (c.scroll > 0) side.context.drawImage(side.canvas, 0, c.scroll);
    else side.context.clearRect(0, 0, p.width, p.height);
    side.context.globalCompositeOperation = "source-over";
  }
  if (c.scroll < 0) side.canvas.rows_put = 0;
  if (c.n > 0) {
    const image = side.context.createImageData(c.width, c.n);
    const pixels = new Uint32Array(image.data.buffer);
    const levels = c.levels();
    for (let i = 0; i < pixels.length; i++) pixels[i] = palette[levels[i]];
    side.context.putImageData(image, 0, c.first_row);
    side.canvas.rows_put += c.n;
  }
  side.holder.setAttribute("x", c.x);
  side.holder.setAttribute("y", c.y);
  D.add(side.holder);
}
