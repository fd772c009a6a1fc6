// Waterfall pictures: each is kept on a canvas of its own between frames, by the id the program
// gives it. A command moves the kept picture down, puts the rows it carries and shows the canvas
// in the current layer (the overlay is built anew every frame, the picture is not).
import * as D from "./drawing.js";

// The colour map's anchors (viridis), level 1 to level 255; the program's
// display/waterfall_picture.h holds the same list.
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

const pictures = new Map();

function pictureFor(c) {
  let p = pictures.get(c.id);
  if (p && p.width === c.width && p.height === c.height && c.scroll >= 0) return p;
  if (!p || p.width !== c.width || p.height !== c.height) {
    const canvas = document.createElement("canvas");
    canvas.width = c.width;
    canvas.height = c.height;
    canvas.style.width = c.width + "px";
    canvas.style.height = c.height + "px";
    canvas.style.display = "block";
    const holder = D.createNode("foreignObject", { width: c.width, height: c.height });
    holder.appendChild(canvas);
    p = { canvas, context: canvas.getContext("2d"), holder, width: c.width, height: c.height };
    pictures.set(c.id, p);
  } else {
    p.context.clearRect(0, 0, p.width, p.height);
  }
  return p;
}

export function drawWaterfall(c) {
  const p = pictureFor(c);
  if (c.scroll > 0) {
    // The canvas onto itself: the kept rows move down, the top is cleared for the new ones.
    p.context.globalCompositeOperation = "copy";
    p.context.drawImage(p.canvas, 0, c.scroll);
    p.context.globalCompositeOperation = "source-over";
  }
  if (c.n > 0) {
    const image = p.context.createImageData(c.width, c.n);
    const pixels = new Uint32Array(image.data.buffer);
    const levels = c.levels();
    for (let i = 0; i < pixels.length; i++) pixels[i] = palette[levels[i]];
    p.context.putImageData(image, 0, c.first_row);
  }
  p.holder.setAttribute("x", c.x);
  p.holder.setAttribute("y", c.y);
  D.add(p.holder);
}
