// Curves of graphs, drawn into the pixels of a canvas per plot area of a layer.
import { toColor } from "./protocol.js";

const SVG_NS = "http://www.w3.org/2000/svg";
const little_endian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// Curves are drawn on canvases, one per plot area of a layer, each inside a foreignObject at the
// place of the area's first curve. A canvas is its own composited surface: a new frame of curves
// neither re-rasterises the SVG drawn under and around it nor makes the browser parse, lay out
// and hit-test thousands of path points, which on a machine without a graphics processor held
// the frame rate to about half of what the program delivers. Curves are written into the plot's
// pixels in script and put on the canvas once the layer shows: thousands of canvas rectangles a
// curve cost the browser more than the pixels they cover. Canvases of layers that left the page
// are kept for the next frames of the same size. Each canvas keeps the columns it shows
// (`curves`) for whatever reads the page, as the browser tests do.
const MAX_SPARE_PLOTS = 32;
const plots = {
  spares: [],
  // Plots whose pixels are newer than their canvas.
  unshown: new Set(),
  show_queued: false,
};

function setPlotCurves(plot, curves) {
  plot.curves = curves;
  plot.canvas.curves = curves;
}

function newPlot(width, height) {
  const ratio = window.devicePixelRatio || 1;
  const pixel_width = Math.max(1, Math.round(width * ratio)),
    pixel_height = Math.max(1, Math.round(height * ratio));
  // Of the same size on the page and in pixels (the browser's zoom changes the pixels a page
  // pixel takes).
  const at = plots.spares.findIndex(
    (p) =>
      p.width === width &&
      p.height === height &&
      p.canvas.width === pixel_width &&
      p.canvas.height === pixel_height,
  );
  if (at >= 0) {
    const plot = plots.spares.splice(at, 1)[0];
    plot.pixels.fill(0);
    setPlotCurves(plot, []);
    plots.unshown.add(plot);
    return plot;
  }
  const holder = document.createElementNS(SVG_NS, "foreignObject");
  holder.setAttribute("class", "plot");
  holder.setAttribute("pointer-events", "none");
  const canvas = document.createElement("canvas");
  canvas.width = pixel_width;
  canvas.height = pixel_height;
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
  canvas.style.display = "block";
  holder.appendChild(canvas);
  const image = new ImageData(pixel_width, pixel_height);
  const plot = {
    holder,
    canvas,
    context: canvas.getContext("2d"),
    image,
    width,
    height,
    pixels: new Uint32Array(image.data.buffer),
    scale_x: pixel_width / width,
    scale_y: pixel_height / height,
  };
  setPlotCurves(plot, []);
  holder.plot = plot;
  return plot;
}

export function showPlot(plot) {
  if (plots.unshown.delete(plot)) plot.context.putImageData(plot.image, 0, 0);
}

// The plots of a layer that comes into view, before the browser next draws.
export function showLayerPlots(layer) {
  if (layer.plots) for (const plot of layer.plots.values()) showPlot(plot);
}

// Curves drawn straight into a visible layer show once the command's handling is done.
function queueShowPlots() {
  if (plots.show_queued) return;
  plots.show_queued = true;
  queueMicrotask(() => {
    plots.show_queued = false;
    for (const plot of plots.unshown) if (plot.holder.isConnected) showPlot(plot);
  });
}

// The plot of the layer for the area at (x, y) of width x height, made on first use.
function plotFor(layer, x, y, width, height) {
  const key = x + " " + y + " " + width + " " + height;
  if (!layer.plots) layer.plots = new Map();
  let plot = layer.plots.get(key);
  if (!plot) {
    plot = newPlot(width, height);
    plot.holder.setAttribute("x", x);
    plot.holder.setAttribute("y", y);
    plot.holder.setAttribute("width", width);
    plot.holder.setAttribute("height", height);
    plot.key = key;
    layer.plots.set(key, plot);
    layer.appendChild(plot.holder);
  }
  return plot;
}

// A layer element leaves the page for good: its canvases serve later frames.
export function retirePlots(layer) {
  if (!layer.plots) return;
  for (const plot of layer.plots.values()) {
    plot.holder.remove();
    plots.unshown.delete(plot);
    plots.spares.push(plot);
    // Past the limit, the oldest goes: of a size the page may no longer use.
    if (plots.spares.length > MAX_SPARE_PLOTS) plots.spares.shift();
  }
  layer.plots = null;
}

// A copied layer gets canvases of its own with the same pictures (a cloned canvas is blank).
export function copyPlots(from, copy) {
  if (!from.plots) return;
  const holders = copy.querySelectorAll("foreignObject.plot");
  const originals = from.querySelectorAll("foreignObject.plot");
  copy.plots = new Map();
  originals.forEach((original, i) => {
    const source = original.plot;
    const width = Number(original.getAttribute("width")),
      height = Number(original.getAttribute("height"));
    const plot = newPlot(width, height);
    for (const name of ["x", "y", "width", "height"])
      plot.holder.setAttribute(name, original.getAttribute(name));
    plot.key = source.key;
    if (plot.image.width === source.image.width && plot.image.height === source.image.height)
      plot.pixels.set(source.pixels);
    plot.curves.push(...source.curves);
    holders[i].replaceWith(plot.holder);
    copy.plots.set(plot.key, plot);
  });
}

// The layer holds nothing but plots: their keys in order, or null.
function plotsOnlyKeys(layer) {
  if (!layer.plots || layer.childNodes.length !== layer.plots.size) return null;
  const keys = [];
  for (const child of layer.childNodes) {
    if (!child.plot || layer.plots.get(child.plot.key) !== child.plot) return null;
    keys.push(child.plot.key);
  }
  return keys.join("|");
}

// A frame of curves moved onto the shown layer of the same plots: the shown canvases take the
// new pictures and stay where they are, so the page around them is neither laid out nor painted
// again. False when the layers differ in anything but their pictures.
export function movePlotPictures(from_element, to_element) {
  const keys = plotsOnlyKeys(from_element);
  if (keys === null || keys !== plotsOnlyKeys(to_element)) return false;
  for (const [key, source] of from_element.plots) {
    const target = to_element.plots.get(key);
    if (target.image.width !== source.image.width || target.image.height !== source.image.height)
      return false;
  }
  for (const [key, source] of from_element.plots) {
    const target = to_element.plots.get(key);
    [target.image, source.image] = [source.image, target.image];
    [target.pixels, source.pixels] = [source.pixels, target.pixels];
    const curves = source.curves;
    setPlotCurves(source, target.curves);
    setPlotCurves(target, curves);
    plots.unshown.add(target);
    showPlot(target);
  }
  return true;
}

// Pixels of colour `rgba` (0xRRGGBBAA) over x in [left, right), y in [top, bottom) of a plot,
// clipped to it; a colour not fully opaque is laid over what is there.
function fillPixels(plot, left, top, right, bottom, rgba) {
  const width = plot.image.width,
    height = plot.image.height;
  left = Math.max(0, left);
  top = Math.max(0, top);
  right = Math.min(width, right);
  bottom = Math.min(height, bottom);
  if (left >= right || top >= bottom) return;
  const r = rgba >>> 24,
    g = (rgba >>> 16) & 0xff,
    b = (rgba >>> 8) & 0xff,
    a = rgba & 0xff;
  if (a === 0) return;
  const pixels = plot.pixels;
  if (a === 255 && little_endian) {
    const word = ((a << 24) | (b << 16) | (g << 8) | r) >>> 0;
    // Down each pixel column: most rectangles of a curve are a pixel or two wide.
    for (let x = left; x < right; x++)
      for (let i = top * width + x, end = bottom * width + x; i < end; i += width) pixels[i] = word;
    return;
  }
  const data = plot.image.data;
  for (let y = top; y < bottom; y++) {
    for (let i = 4 * (y * width + left), end = 4 * (y * width + right); i < end; i += 4) {
      const under = (data[i + 3] * (255 - a)) / 255,
        alpha = a + under;
      data[i] = (r * a + data[i] * under) / alpha;
      data[i + 1] = (g * a + data[i + 1] * under) / alpha;
      data[i + 2] = (b * a + data[i + 2] * under) / alpha;
      data[i + 3] = alpha;
    }
  }
}

// One curve: each stretch of columns is one closed outline, along the minima and back along the
// maxima, filled. An outline is at least a pixel thick and a lone column a pixel wide, so a flat
// curve or a single column shows.
export function drawGraph(layer, graph) {
  const { rgba, n, x_start, x_step, x_at_left, x_at_right, y_at_bottom, y_at_top } = graph;
  const { x_offset, y_offset, width, height } = graph;
  const color = toColor(rgba);
  const x_ratio = width / (x_at_right - x_at_left);
  const y_ratio = height / (y_at_top - y_at_bottom);
  if (!(width > 0 && height > 0)) return;
  const columns = graph.columns();
  // Positions in page pixels, and in the plot's own pixels for drawing.
  const xs = new Float32Array(n),
    lows = new Float32Array(n),
    highs = new Float32Array(n),
    // Before the widening to a pixel: a zoomed-in stretch is filled from these.
    raw_lows = new Float32Array(n),
    raw_highs = new Float32Array(n);
  for (let k = 0; k < n; k++) {
    xs[k] = (x_start + k * x_step - x_at_left) * x_ratio + x_offset;
    let min = columns[2 * k],
      max = columns[2 * k + 1];
    if (isNaN(min)) min = max;
    if (isNaN(max)) max = min;
    let low = (y_at_top - min) * y_ratio + y_offset,
      high = (y_at_top - max) * y_ratio + y_offset;
    raw_lows[k] = low;
    raw_highs[k] = high;
    if (Math.abs(low - high) < 1) {
      const middle = (low + high) / 2,
        half = low >= high ? 0.5 : -0.5;
      low = middle + half;
      high = middle - half;
    }
    lows[k] = low;
    highs[k] = high;
  }
  const empty = (k) => isNaN(columns[2 * k]) && isNaN(columns[2 * k + 1]);
  const runs = [];
  let i = 0;
  while (i < n) {
    while (i < n && empty(i)) i++;
    if (i >= n - 1) break;
    const start = i;
    while (i < n && !empty(i)) i++;
    runs.push([start, i]);
  }
  const plot = plotFor(layer, x_offset, y_offset, width, height);
  plot.curves.push({ color, xs, lows, highs, runs });
  // A plot taken from the spares is blank in its pixels only, until shown.
  plots.unshown.add(plot);
  if (plot.holder.isConnected) queueShowPlots();
  if (!runs.length) return;
  const sx = plot.scale_x,
    sy = plot.scale_y;
  const px = (x) => Math.round((x - x_offset) * sx);
  // Pixel columns [left, right) from page height a to b, at least a pixel each way.
  const fill = (left, right, a, b) => {
    const top = Math.floor((Math.min(a, b) - y_offset) * sy);
    const bottom = Math.ceil((Math.max(a, b) - y_offset) * sy);
    fillPixels(plot, left, top, Math.max(left + 1, right), Math.max(top + 1, bottom), rgba);
  };
  // Columns a pixel or two apart (a whole band on the screen) are drawn as the pixel rectangles
  // the outline covers between each column and the next. Columns further apart (zoomed in) fill
  // each pixel column between the outline's edges there.
  const dense = Math.abs(x_step * x_ratio) <= 2;
  for (const [start, end] of runs) {
    if (end - start === 1) {
      fill(px(xs[start] - 0.5), px(xs[start] + 0.5), lows[start], highs[start]);
      continue;
    }
    for (let k = start; k < end; k++) {
      const next = k + 1 < end ? k + 1 : k;
      const left = px(xs[k]),
        right = next === k ? left + 1 : px(xs[next]);
      if (dense || next === k) {
        fill(
          left,
          right,
          Math.min(highs[k], highs[next], lows[k], lows[next]),
          Math.max(highs[k], highs[next], lows[k], lows[next]),
        );
        continue;
      }
      // Along the outline from column k to the next, pixel column by pixel column: each takes
      // the outline from its left edge to its right, the rows it passes through, so a steep
      // stretch is drawn solid and as thick as the monitor draws it, not as a dot per column.
      const span = xs[next] - xs[k];
      const at = (v, t) => v[k] + t * (v[next] - v[k]);
      for (let x = left; x < right; x++) {
        const t0 = Math.min(1, Math.max(0, (x / sx + x_offset - xs[k]) / span));
        const t1 = Math.min(1, Math.max(0, ((x + 1) / sx + x_offset - xs[k]) / span));
        const ends = [at(raw_lows, t0), at(raw_lows, t1), at(raw_highs, t0), at(raw_highs, t1)];
        // A page pixel thick about the outline, whatever the browser's zoom.
        const top = Math.floor((Math.min(...ends) - y_offset) * sy - sy / 2 + 0.5);
        const bottom = Math.floor((Math.max(...ends) - y_offset) * sy + sy / 2 - 0.5) + 1;
        fillPixels(plot, x, top, x + 1, bottom, rgba);
      }
    }
  }
}
