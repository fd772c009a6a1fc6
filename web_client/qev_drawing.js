// Qev browser client: draws what the instrument sends over the "lws-qev" web socket into 32
// stacked SVG layers and reports mouse, touch, wheel and size changes back. It holds no
// application logic of its own.
"use strict";

const WS_COMMAND_RECTANGLE = 101;
const WS_COMMAND_TRIANGLE = 102;
const WS_COMMAND_CIRCLE = 103;
const WS_COMMAND_LINE = 104;
const WS_COMMAND_GRAPH_DATA = 105;
const WS_COMMAND_TEXT = 107;
const WS_COMMAND_FONT = 108;
const WS_COMMAND_MULTICOLORED_TEXT = 109;
const WS_COMMAND_SVG_FROM_WEB = 110;
const WS_COMMAND_GRAPH_DATA_OLD = 199;
const WS_COMMAND_SET_CURRENT_LAYER = 201;
const WS_COMMAND_CLEAR_LAYER = 202;
const WS_COMMAND_MAKE_LAYER_VISIBLE = 203;
const WS_COMMAND_MAKE_LAYER_HIDDEN = 204;
const WS_COMMAND_SET_LAYER_VISIBILITY = 205;
const WS_COMMAND_COPY_LAYER_TO_LAYER = 206;
const WS_COMMAND_MOVE_LAYER_TO_LAYER = 207;
const WS_COMMAND_BEEP = 301;
const WS_COMMAND_TEXT_SIZE = 401;
const WS_COMMAND_DOWNLOAD = 501;

const WS_EVENT_BUTTON_DOWN = 1101;
const WS_EVENT_BUTTON_UP = 1102;
const WS_EVENT_MOUSE_MOVE = 1103;
const WS_EVENT_WHEEL = 1104;
const WS_EVENT_TOUCHSTART = 1105;
const WS_EVENT_TOUCHEND = 1106;
const WS_EVENT_TOUCHMOVE = 1107;
const WS_EVENT_TOUCHCANCEL = 1108;
const WS_EVENT_RESIZE = 1201;
const WS_EVENT_DEBUG_TEXT = 1301;
const WS_EVENT_TEXT_SIZE = 1401;
const WS_EVENT_GRAPH_COUNT_UPDATE = 1501;

const DRAW_TEXT_X_CENTER = 0x01;
const DRAW_TEXT_X_RIGHT = 0x02;
const DRAW_TEXT_Y_CENTER = 0x10;
const DRAW_TEXT_Y_TOP = 0x20;
const DRAW_TEXT_ROTATE_90_LEFT = 0x100;
const DRAW_TEXT_ROTATE_90_RIGHT = 0x200;

const BEEP_ID_TOUCH_RECOGNIZED = 1;
const BEEP_ID_ENTRY_ACCEPTED = 2;
const BEEP_ID_ENTRY_REJECTED = 3;

const svgns = "http://www.w3.org/2000/svg";
const num_layers = 32;

let ws = null;
let svg = null;
const svg_layer = new Array(num_layers);
const svg_layer_visible = new Array(num_layers).fill(false);
let current_layer = 0;
let font_name = "Helvetica";
let font_size = 20;
let last_graph_count_received = 0;
let button_down = 0;
let clip_path_counter = 1;
const text_sizing = document.getElementById("text_sizing");
text_sizing.setAttribute("font-size", font_size);

// The program lays text out with FreeSans' measures (Helvetica's). A browser without the named
// font used its own default instead (DejaVu Sans on Debian, a tenth wider), and texts ran out of
// their frames; these fonts of Helvetica's measures come first.
const FONT_FALLBACKS = ", FreeSans, Arial, 'Liberation Sans', 'Nimbus Sans', sans-serif";

function fontFamily(name) {
  return "'" + name.replace(/['\\]/g, "") + "'" + FONT_FALLBACKS;
}
text_sizing.setAttribute("font-family", fontFamily(font_name));

// ---- colours and ids ----

function toColor(rgba) {
  rgba = rgba >>> 0;
  const r = (rgba >>> 24) & 0xFF, g = (rgba >>> 16) & 0xFF, b = (rgba >>> 8) & 0xFF, a = rgba & 0xFF;
  return "rgba(" + r + "," + g + "," + b + "," + (a / 255) + ")";
}

function getUniqueClipPathID() {
  const id = "ClipPathID_" + clip_path_counter;
  clip_path_counter++;
  if (clip_path_counter > 100000)
    clip_path_counter = 1;
  return id;
}

// ---- sound ----

let audio_context = null;
try {
  audio_context = new (window.AudioContext || window.webkitAudioContext)();
} catch (e) {
  audio_context = null;
}

function mySound(amp, freq, ms) {
  const sound = { buffer: null, source: null };
  if (!audio_context)
    return sound;
  const rate = audio_context.sampleRate;
  const n = Math.floor(ms * rate / 1000);
  const buffer = audio_context.createBuffer(1, n + 2048, rate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < n + 2048; i++) {
    let v = 0;
    if (i < n / 4) {
      v = amp * Math.sin(2 * Math.PI * freq * i / rate) * 30000;
      while (v > 32767) v -= 32767;
      while (v < -32767) v += 32767;
    }
    data[i] = v / 32767;
  }
  sound.buffer = buffer;
  return sound;
}

function loadSound(url) {
  const sound = { buffer: null, source: null };
  if (!audio_context)
    return sound;
  fetch(url)
    .then(response => response.arrayBuffer())
    .then(bytes => audio_context.decodeAudioData(bytes))
    .then(buffer => { sound.buffer = buffer; })
    .catch(() => {});
  return sound;
}

function setSoundVolume(sound, volume) {
  sound.volume = volume;
}

function playSound(sound) {
  if (!audio_context || !sound.buffer)
    return;
  const source = audio_context.createBufferSource();
  source.buffer = sound.buffer;
  const gain = audio_context.createGain();
  gain.gain.value = sound.volume === undefined ? 1 : sound.volume;
  source.connect(gain);
  gain.connect(audio_context.destination);
  source.start(0);
  sound.source = source;
}

function stopSound(sound) {
  if (sound.source) {
    try { sound.source.stop(0); } catch (e) { }
    sound.source = null;
  }
}

function init_audio() {
  if (audio_context && audio_context.state === "suspended")
    audio_context.resume();
}

const touch_sound = mySound(0.20, 400, 300);
const accepted_sound = mySound(0.40, 800, 300);
const rejected_sound = mySound(2.50, 50, 300);
const yay_sound = loadSound("yay.wav");

let flash_running = false;

function screenFlash() {
  if (flash_running)
    return;
  flash_running = true;
  const rect = document.createElementNS(svgns, "rect");
  rect.setAttribute("x", 0);
  rect.setAttribute("y", 0);
  rect.setAttribute("width", window.innerWidth);
  rect.setAttribute("height", window.innerHeight);
  rect.setAttribute("fill", "#ffffff");
  svg.appendChild(rect);
  setTimeout(() => { rect.remove(); flash_running = false; }, 20);
  setTimeout(() => { flash_running = false; }, 2000);
}

function do_beep(id) {
  if (id === BEEP_ID_TOUCH_RECOGNIZED)
    playSound(touch_sound);
  else if (id === BEEP_ID_ENTRY_ACCEPTED)
    playSound(accepted_sound);
  else if (id === BEEP_ID_ENTRY_REJECTED) {
    screenFlash();
    playSound(rejected_sound);
  } else
    console.log("Beeper ID " + id + " isn't defined.\n");
}

// ---- layers ----

function newLayerElement() {
  return document.createElementNS(svgns, "g");
}

function layerInRange(layer) {
  return Number.isInteger(layer) && layer >= 0 && layer < num_layers;
}

function setCurrentLayer(layer) {
  current_layer = layer;
}

function clearLayer(layer) {
  if (!layerInRange(layer)) {
    console.log("Layer " + layer + " is out of range in clearLayer().\n");
    return;
  }
  const fresh = newLayerElement();
  if (svg_layer_visible[layer]) {
    svg_layer[layer].remove();
    svg.appendChild(fresh);
  }
  retirePlots(svg_layer[layer]);
  svg_layer[layer] = fresh;
}

function makeLayerVisible(layer) {
  if (!layerInRange(layer)) {
    console.log("Layer " + layer + " is out of range in makeLayerVisible().\n");
    return;
  }
  if (svg_layer_visible[layer])
    svg_layer[layer].remove();
  svg.appendChild(svg_layer[layer]);
  svg_layer_visible[layer] = true;
  showLayerPlots(svg_layer[layer]);
}

function makeLayerHidden(layer) {
  if (!layerInRange(layer)) {
    console.log("Layer " + layer + " is out of range in makeLayerHidden().\n");
    return;
  }
  if (svg_layer_visible[layer])
    svg_layer[layer].remove();
  svg_layer_visible[layer] = false;
}

function setLayerVisibility(mask) {
  for (let layer = 0; layer < num_layers; layer++) {
    if ((mask >>> layer) & 1)
      makeLayerVisible(layer);
    else
      makeLayerHidden(layer);
  }
}

function layersOutOfRange(from, to) {
  if (layerInRange(from) && layerInRange(to))
    return false;
  console.log("One of layers layer_from=" + from + " or layer_to=" + to + " is out of range in swapLayerNumbers().\n");
  return true;
}

function copyLayerToLayer(from, to) {
  if (layersOutOfRange(from, to))
    return;
  const copy = svg_layer[from].cloneNode(true);
  copyPlots(svg_layer[from], copy);
  showLayerPlots(copy);
  if (svg_layer_visible[to])
    svg.replaceChild(copy, svg_layer[to]);
  retirePlots(svg_layer[to]);
  svg_layer[to] = copy;
}

function moveLayerToLayer(from, to) {
  if (layersOutOfRange(from, to) || from === to)
    return;
  const from_element = svg_layer[from], to_element = svg_layer[to];
  // The usual frame of a graph: new curves onto the shown ones.
  if (!svg_layer_visible[from] && svg_layer_visible[to] && movePlotPictures(from_element, to_element)) {
    retirePlots(from_element);
    svg_layer[from] = newLayerElement();
    return;
  }
  showLayerPlots(from_element);
  if (svg_layer_visible[from] && svg_layer_visible[to])
    to_element.remove();
  else if (svg_layer_visible[to])
    svg.replaceChild(from_element, to_element);
  else if (svg_layer_visible[from])
    from_element.remove();
  retirePlots(to_element);
  svg_layer[to] = from_element;
  svg_layer[from] = newLayerElement();
  svg_layer_visible[from] = false;
}

// ---- elements ----

function createNode(name, attributes) {
  const node = document.createElementNS(svgns, name);
  for (const key in attributes)
    node.setAttribute(key, attributes[key]);
  return node;
}

function bytesToString(bytes) {
  let s = "";
  for (let i = 0; i < bytes.length; i++)
    s += String.fromCharCode(bytes[i]);
  return s;
}

function measureText(text) {
  text_sizing.textContent = text;
  return text_sizing.getBBox();
}

function textOffsets(flags, width) {
  let x_offset = 0, y_offset = 0;
  if (flags & DRAW_TEXT_X_RIGHT)
    x_offset = -width;
  else if (flags & DRAW_TEXT_X_CENTER)
    x_offset = -width / 2;
  if (flags & DRAW_TEXT_Y_TOP)
    y_offset = font_size;
  else if (flags & DRAW_TEXT_Y_CENTER)
    y_offset = font_size / 2;
  y_offset -= font_size / 4;
  return [x_offset, y_offset];
}

function placeText(node, flags, x, y, width) {
  const [x_offset, y_offset] = textOffsets(flags, width);
  if (flags & DRAW_TEXT_ROTATE_90_LEFT)
    node.setAttribute("transform", "rotate(-90 " + x + " " + y + ")");
  else if (flags & DRAW_TEXT_ROTATE_90_RIGHT)
    node.setAttribute("transform", "rotate(90 " + x + " " + y + ")");
  node.setAttribute("x", x + x_offset);
  node.setAttribute("y", y + y_offset);
}

function createTextNode(text, fill, flags, x, y) {
  const node = createNode("text", {
    "font-family": fontFamily(font_name), "font-size": font_size, "fill": fill, "cursor": "default"
  });
  node.textContent = text;
  placeText(node, flags, x, y, measureText(text).width);
  return node;
}

function createMulticoloredTextNode(bytes, colors, flags, x, y) {
  const node = createNode("text", {
    "font-family": fontFamily(font_name), "font-size": font_size, "cursor": "default", "visibility": "hidden"
  });
  let color = 0, start = 0;
  const addPiece = (end) => {
    const tspan = createNode("tspan", { "fill": colors[color] });
    tspan.textContent = bytesToString(bytes.subarray(start, end));
    node.appendChild(tspan);
  };
  let i = 0;
  for (; i < bytes.length; i++) {
    const b = bytes[i];
    if (b >= 10 && b <= 31) {
      addPiece(i);
      color = b - 10;
      start = i + 1;
      if (i === bytes.length - 1)
        break;
    }
  }
  if (i === bytes.length && start < bytes.length)
    addPiece(bytes.length);
  svg.appendChild(node);
  const width = node.getBBox().width;
  node.remove();
  placeText(node, flags, x, y, width);
  node.removeAttribute("visibility");
  return node;
}

// ---- graphs ----

const little_endian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// The n columns' min and max values of a graph command, as one array of 2n floats.
function graphColumns(view, n, base) {
  if (little_endian && (view.byteOffset + base) % 4 === 0)
    return new Float32Array(view.buffer, view.byteOffset + base, 2 * n);
  const columns = new Float32Array(2 * n);
  for (let k = 0; k < 2 * n; k++)
    columns[k] = view.getFloat32(base + 4 * k, true);
  return columns;
}

// Curves are drawn on canvases, one per plot area of a layer, each inside a foreignObject at the
// place of the area's first curve. A canvas is its own composited surface: a new frame of curves
// neither re-rasterises the SVG drawn under and around it nor makes the browser parse, lay out
// and hit-test thousands of path points, which on a machine without a graphics processor held
// the frame rate to about half of what the program delivers. Curves are written into the plot's
// pixels in script and put on the canvas once the layer shows: thousands of canvas rectangles a
// curve cost the browser more than the pixels they cover. Canvases of layers that left the page
// are kept for the next frames of the same size. Each canvas keeps the columns it shows
// (`curves`) for whatever reads the page, as the browser tests do.
const spare_plots = [];
const MAX_SPARE_PLOTS = 32;
// Plots whose pixels are newer than their canvas.
const unshown_plots = new Set();
let show_plots_queued = false;

function setPlotCurves(plot, curves) {
  plot.curves = curves;
  plot.canvas.curves = curves;
}

function newPlot(width, height) {
  const ratio = window.devicePixelRatio || 1;
  const pixel_width = Math.max(1, Math.round(width * ratio)), pixel_height = Math.max(1, Math.round(height * ratio));
  // Of the same size on the page and in pixels (the browser's zoom changes the pixels a page
  // pixel takes).
  const at = spare_plots.findIndex((p) => p.width === width && p.height === height &&
    p.canvas.width === pixel_width && p.canvas.height === pixel_height);
  if (at >= 0) {
    const plot = spare_plots.splice(at, 1)[0];
    plot.pixels.fill(0);
    setPlotCurves(plot, []);
    unshown_plots.add(plot);
    return plot;
  }
  const holder = createNode("foreignObject", { "class": "plot", "pointer-events": "none" });
  const canvas = document.createElement("canvas");
  canvas.width = pixel_width;
  canvas.height = pixel_height;
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
  canvas.style.display = "block";
  holder.appendChild(canvas);
  const image = new ImageData(pixel_width, pixel_height);
  const plot = { holder, canvas, context: canvas.getContext("2d"), image, width, height,
    pixels: new Uint32Array(image.data.buffer), scale_x: pixel_width / width, scale_y: pixel_height / height };
  setPlotCurves(plot, []);
  holder.plot = plot;
  return plot;
}

function showPlot(plot) {
  if (unshown_plots.delete(plot))
    plot.context.putImageData(plot.image, 0, 0);
}

// The plots of a layer that comes into view, before the browser next draws.
function showLayerPlots(layer) {
  if (layer.plots)
    for (const plot of layer.plots.values())
      showPlot(plot);
}

// Curves drawn straight into a visible layer show once the command's handling is done.
function queueShowPlots() {
  if (show_plots_queued)
    return;
  show_plots_queued = true;
  queueMicrotask(() => {
    show_plots_queued = false;
    for (const plot of unshown_plots)
      if (plot.holder.isConnected)
        showPlot(plot);
  });
}

// The plot of the current layer for the area at (x, y) of width x height, made on first use.
function plotFor(x, y, width, height) {
  const layer = svg_layer[current_layer];
  const key = x + " " + y + " " + width + " " + height;
  if (!layer.plots)
    layer.plots = new Map();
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
function retirePlots(layer) {
  if (!layer.plots)
    return;
  for (const plot of layer.plots.values()) {
    plot.holder.remove();
    unshown_plots.delete(plot);
    spare_plots.push(plot);
    if (spare_plots.length > MAX_SPARE_PLOTS)
      spare_plots.shift();  // the oldest, of a size the page may no longer use
  }
  layer.plots = null;
}

// A copied layer gets canvases of its own with the same pictures (a cloned canvas is blank).
function copyPlots(from, copy) {
  if (!from.plots)
    return;
  const holders = copy.querySelectorAll("foreignObject.plot");
  const originals = from.querySelectorAll("foreignObject.plot");
  copy.plots = new Map();
  originals.forEach((original, i) => {
    const source = original.plot;
    const width = Number(original.getAttribute("width")), height = Number(original.getAttribute("height"));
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
  if (!layer.plots || layer.childNodes.length !== layer.plots.size)
    return null;
  const keys = [];
  for (const child of layer.childNodes) {
    if (!child.plot || layer.plots.get(child.plot.key) !== child.plot)
      return null;
    keys.push(child.plot.key);
  }
  return keys.join("|");
}

// A frame of curves moved onto the shown layer of the same plots: the shown canvases take the
// new pictures and stay where they are, so the page around them is neither laid out nor painted
// again. False when the layers differ in anything but their pictures.
function movePlotPictures(from_element, to_element) {
  const keys = plotsOnlyKeys(from_element);
  if (keys === null || keys !== plotsOnlyKeys(to_element))
    return false;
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
    unshown_plots.add(target);
    showPlot(target);
  }
  return true;
}

// Pixels of colour `rgba` (0xRRGGBBAA) over x in [left, right), y in [top, bottom) of a plot,
// clipped to it; a colour not fully opaque is laid over what is there.
function fillPixels(plot, left, top, right, bottom, rgba) {
  const width = plot.image.width, height = plot.image.height;
  left = Math.max(0, left);
  top = Math.max(0, top);
  right = Math.min(width, right);
  bottom = Math.min(height, bottom);
  if (left >= right || top >= bottom)
    return;
  const r = rgba >>> 24, g = (rgba >>> 16) & 0xFF, b = (rgba >>> 8) & 0xFF, a = rgba & 0xFF;
  if (a === 0)
    return;
  const pixels = plot.pixels;
  if (a === 255 && little_endian) {
    const word = ((a << 24) | (b << 16) | (g << 8) | r) >>> 0;
    // Down each pixel column: most rectangles of a curve are a pixel or two wide.
    for (let x = left; x < right; x++)
      for (let i = top * width + x, end = bottom * width + x; i < end; i += width)
        pixels[i] = word;
    return;
  }
  const data = plot.image.data;
  for (let y = top; y < bottom; y++) {
    for (let i = 4 * (y * width + left), end = 4 * (y * width + right); i < end; i += 4) {
      const under = data[i + 3] * (255 - a) / 255, alpha = a + under;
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
function drawGraph(view, n, base) {
  const rgba = view.getUint32(8, true), color = toColor(rgba);
  const x_start = view.getFloat32(16, true), x_step = view.getFloat32(20, true);
  const x_at_left = view.getFloat32(24, true), x_at_right = view.getFloat32(28, true);
  const y_at_bottom = view.getFloat32(32, true), y_at_top = view.getFloat32(36, true);
  const x_offset = view.getFloat32(40, true), y_offset = view.getFloat32(44, true);
  const width = view.getFloat32(48, true), height = view.getFloat32(52, true);
  const x_ratio = width / (x_at_right - x_at_left);
  const y_ratio = height / (y_at_top - y_at_bottom);
  if (!(width > 0 && height > 0))
    return;
  const columns = graphColumns(view, n, base);
  // Positions in page pixels, and in the plot's own pixels for drawing.
  const xs = new Float32Array(n), lows = new Float32Array(n), highs = new Float32Array(n);
  for (let k = 0; k < n; k++) {
    xs[k] = (x_start + k * x_step - x_at_left) * x_ratio + x_offset;
    let min = columns[2 * k], max = columns[2 * k + 1];
    if (isNaN(min))
      min = max;
    if (isNaN(max))
      max = min;
    let low = (y_at_top - min) * y_ratio + y_offset, high = (y_at_top - max) * y_ratio + y_offset;
    if (Math.abs(low - high) < 1) {
      const middle = (low + high) / 2, half = low >= high ? 0.5 : -0.5;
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
    while (i < n && empty(i))
      i++;
    if (i >= n - 1)
      break;
    const start = i;
    while (i < n && !empty(i))
      i++;
    runs.push([start, i]);
  }
  const plot = plotFor(x_offset, y_offset, width, height);
  plot.curves.push({ color, xs, lows, highs, runs });
  // A plot taken from the spares is blank in its pixels only, until shown.
  unshown_plots.add(plot);
  if (plot.holder.isConnected)
    queueShowPlots();
  if (!runs.length)
    return;
  const sx = plot.scale_x, sy = plot.scale_y;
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
      const left = px(xs[k]), right = next === k ? left + 1 : px(xs[next]);
      if (dense || next === k) {
        fill(left, right, Math.min(highs[k], highs[next], lows[k], lows[next]),
          Math.max(highs[k], highs[next], lows[k], lows[next]));
        continue;
      }
      // Along the outline from column k to the next, pixel column by pixel column.
      const span = xs[next] - xs[k];
      for (let x = left; x < right; x++) {
        const t = Math.min(1, Math.max(0, ((x + 0.5) / sx + x_offset - xs[k]) / span));
        fill(x, x + 1, lows[k] + t * (lows[next] - lows[k]), highs[k] + t * (highs[next] - highs[k]));
      }
    }
  }
}

function drawGraphOld(view, n, base) {
  const color = toColor(view.getUint32(8, true));
  const x_at_left = view.getFloat32(24, true), x_at_right = view.getFloat32(28, true);
  const y_at_bottom = view.getFloat32(32, true), y_at_top = view.getFloat32(36, true);
  const x_offset = view.getFloat32(40, true), y_offset = view.getFloat32(44, true);
  const width = view.getFloat32(48, true), height = view.getFloat32(52, true);
  const x_start = view.getFloat32(16, true), x_step = view.getFloat32(20, true);
  const sx = width / (x_at_right - x_at_left) * x_step, sy = -height / (y_at_top - y_at_bottom);
  const tx = (x_start - x_at_left) * width / (x_at_right - x_at_left) + x_offset;
  const ty = y_offset - y_at_top * sy;
  const group = createNode("g", {
    "transform": "translate(" + tx + " " + ty + ") scale(" + sx + " " + sy + ")",
    "stroke": color, "fill": color, "stroke-width": 1, "vector-effect": "non-scaling-stroke"
  });
  for (let i = 0; i + 1 < n; i++) {
    const a0 = view.getFloat32(base + 8 * i, true), a1 = view.getFloat32(base + 8 * i + 4, true);
    const b0 = view.getFloat32(base + 8 * i + 8, true), b1 = view.getFloat32(base + 8 * i + 12, true);
    if ([a0, a1, b0, b1].some(isNaN))
      continue;
    let node;
    if (a0 === a1 && b0 === b1)
      node = createNode("line", { "x1": i, "y1": a0, "x2": i + 1, "y2": b0 });
    else if (a0 === a1)
      node = createNode("polygon", { "points": i + "," + a0 + " " + (i + 1) + "," + b0 + " " + (i + 1) + "," + b1 });
    else if (b0 === b1)
      node = createNode("polygon", { "points": i + "," + a0 + " " + i + "," + a1 + " " + (i + 1) + "," + b0 });
    else
      node = createNode("polygon", {
        "points": i + "," + a0 + " " + i + "," + a1 + " " + (i + 1) + "," + b1 + " " + (i + 1) + "," + b0
      });
    node.setAttribute("vector-effect", "non-scaling-stroke");
    group.appendChild(node);
  }
  svg_layer[current_layer].appendChild(group);
}

// ---- connection ----

function sendWords(type, values) {
  if (!ws || ws.readyState !== WebSocket.OPEN)
    return;
  const buffer = new ArrayBuffer(8 + 4 * values.length);
  const view = new DataView(buffer);
  view.setInt32(0, type, true);
  view.setInt32(4, buffer.byteLength, true);
  values.forEach((v, i) => view.setInt32(8 + 4 * i, v | 0, true));
  ws.send(buffer);
}

function sendFloats(type, values) {
  if (!ws || ws.readyState !== WebSocket.OPEN)
    return;
  const buffer = new ArrayBuffer(8 + 4 * values.length);
  const view = new DataView(buffer);
  view.setInt32(0, type, true);
  view.setInt32(4, buffer.byteLength, true);
  values.forEach((v, i) => view.setFloat32(8 + 4 * i, v, true));
  ws.send(buffer);
}

function debugText(text) {
  const length = (text.length + 9 + 3) & ~3;
  const buffer = new ArrayBuffer(length);
  const view = new DataView(buffer);
  view.setInt32(0, WS_EVENT_DEBUG_TEXT, true);
  view.setInt32(4, length, true);
  for (let i = 0; i < text.length; i++)
    view.setUint8(8 + i, text.charCodeAt(i) & 0xFF);
  if (ws && ws.readyState === WebSocket.OPEN)
    ws.send(buffer);
}

function send_graph_count_update_event() {
  sendWords(WS_EVENT_GRAPH_COUNT_UPDATE, [last_graph_count_received]);
}

function get_appropriate_ws_url() {
  const scheme = document.URL.substring(0, 5) === "https" ? "wss://" : "ws://";
  return scheme + window.location.host + "/";
}

let resize_timer = null;

function displayWindowSize() {
  if (resize_timer)
    clearTimeout(resize_timer);
  // Some browsers report the new size late.
  resize_timer = setTimeout(() => {
    resize_timer = null;
    const w = window.innerWidth, h = window.innerHeight;
    svg.setAttribute("width", "100%");
    svg.setAttribute("height", "100%");
    svg.setAttribute("viewBox", "0 0 " + w + " " + h);
    sendWords(WS_EVENT_RESIZE, [w, h]);
  }, 200);
}

function execute(buffer) {
  const view = new DataView(buffer);
  const bytes = new Uint8Array(buffer);
  const type = view.getInt32(0, true);
  const text = (offset, len) => bytesToString(bytes.subarray(offset, offset + len));
  switch (type) {
    case WS_COMMAND_RECTANGLE: {
      const x1 = view.getFloat32(12, true), y1 = view.getFloat32(16, true);
      const x2 = view.getFloat32(20, true), y2 = view.getFloat32(24, true);
      svg_layer[current_layer].appendChild(createNode("rect", {
        "x": x1, "y": y1, "width": x2 - x1, "height": y2 - y1, "fill": toColor(view.getUint32(8, true))
      }));
      break;
    }
    case WS_COMMAND_TRIANGLE: {
      const p = [];
      for (let i = 0; i < 3; i++)
        p.push(view.getFloat32(12 + 8 * i, true) + "," + view.getFloat32(16 + 8 * i, true));
      svg_layer[current_layer].appendChild(createNode("polygon", {
        "points": p.join(" "), "fill": toColor(view.getUint32(8, true))
      }));
      break;
    }
    case WS_COMMAND_CIRCLE:
      svg_layer[current_layer].appendChild(createNode("circle", {
        "cx": view.getFloat32(12, true), "cy": view.getFloat32(16, true), "r": view.getFloat32(20, true),
        "fill": toColor(view.getUint32(8, true))
      }));
      break;
    case WS_COMMAND_LINE:
      svg_layer[current_layer].appendChild(createNode("line", {
        "stroke": toColor(view.getUint32(8, true)), "stroke-width": view.getFloat32(12, true),
        "x1": view.getFloat32(16, true), "y1": view.getFloat32(20, true),
        "x2": view.getFloat32(24, true), "y2": view.getFloat32(28, true)
      }));
      break;
    case WS_COMMAND_GRAPH_DATA:
    case WS_COMMAND_GRAPH_DATA_OLD: {
      last_graph_count_received = view.getInt32(56, true);
      send_graph_count_update_event();
      const n = view.getInt32(12, true);
      if (type === WS_COMMAND_GRAPH_DATA)
        drawGraph(view, n, 60);
      else
        drawGraphOld(view, n, 60);
      break;
    }
    case WS_COMMAND_TEXT:
      svg_layer[current_layer].appendChild(createTextNode(
        text(28, view.getInt32(24, true)), toColor(view.getUint32(8, true)), view.getInt32(12, true),
        view.getFloat32(16, true), view.getFloat32(20, true)));
      break;
    case WS_COMMAND_MULTICOLORED_TEXT: {
      const colors = [];
      for (let i = 0; i < 22; i++)
        colors.push(toColor(view.getUint32(8 + 4 * i, true)));
      const len = view.getInt32(108, true);
      svg_layer[current_layer].appendChild(createMulticoloredTextNode(
        bytes.subarray(112, 112 + len), colors, view.getInt32(96, true),
        view.getFloat32(100, true), view.getFloat32(104, true)));
      break;
    }
    case WS_COMMAND_SVG_FROM_WEB: {
      const w = view.getFloat32(16, true), h = view.getFloat32(20, true);
      const image = createNode("image", {
        "x": view.getFloat32(8, true), "y": view.getFloat32(12, true), "href": text(28, view.getInt32(24, true))
      });
      if (w !== 0)
        image.setAttribute("width", w);
      if (h !== 0)
        image.setAttribute("height", h);
      svg_layer[current_layer].appendChild(image);
      break;
    }
    case WS_COMMAND_FONT:
      font_size = view.getInt32(8, true);
      font_name = text(16, view.getInt32(12, true));
      text_sizing.setAttribute("font-family", fontFamily(font_name));
      text_sizing.setAttribute("font-size", font_size);
      break;
    case WS_COMMAND_TEXT_SIZE: {
      const box = measureText(text(12, view.getInt32(8, true)));
      sendFloats(WS_EVENT_TEXT_SIZE, [box.width, font_size]);
      break;
    }
    case WS_COMMAND_DOWNLOAD: {
      // Only the instrument's own exports are saved: a path of this server, nothing else.
      const where = text(12, view.getInt32(8, true));
      if (/^\/export\/graph\/\d+\.csv$/.test(where)) {
        const link = document.createElement("a");
        link.href = where;
        link.download = where.slice(where.lastIndexOf("/") + 1);
        document.body.appendChild(link);
        link.click();
        link.remove();
      }
      break;
    }
    case WS_COMMAND_SET_CURRENT_LAYER:
      setCurrentLayer(view.getInt32(8, true));
      break;
    case WS_COMMAND_CLEAR_LAYER:
      clearLayer(view.getInt32(8, true));
      break;
    case WS_COMMAND_MAKE_LAYER_VISIBLE:
      makeLayerVisible(view.getInt32(8, true));
      break;
    case WS_COMMAND_MAKE_LAYER_HIDDEN:
      makeLayerHidden(view.getInt32(8, true));
      break;
    case WS_COMMAND_SET_LAYER_VISIBILITY:
      setLayerVisibility(view.getUint32(8, true));
      break;
    case WS_COMMAND_COPY_LAYER_TO_LAYER:
      copyLayerToLayer(view.getInt32(8, true), view.getInt32(12, true));
      break;
    case WS_COMMAND_MOVE_LAYER_TO_LAYER:
      moveLayerToLayer(view.getInt32(8, true), view.getInt32(12, true));
      break;
    case WS_COMMAND_BEEP:
      do_beep(view.getInt32(8, true));
      break;
    default:
      console.log("Got an unhandled command packet of type " + type + "\n");
  }
}

function start() {
  ws = new WebSocket(get_appropriate_ws_url(), "lws-qev");
  ws.binaryType = "arraybuffer";
  ws.onopen = displayWindowSize;
  ws.onmessage = (message) => {
    if (message.data instanceof ArrayBuffer && message.data.byteLength >= 8)
      execute(message.data);
  };
}

function showClosedNotice() {
  setLayerVisibility(1);
  clearLayer(0);
  const message = "Graph Connection has Closed.";
  text_sizing.setAttribute("font-family", fontFamily("Helvetica"));
  text_sizing.setAttribute("font-size", 40);
  const box = measureText(message);
  const node = createNode("text", {
    "font-family": fontFamily("Helvetica"), "font-size": 40, "fill": "red", "cursor": "default",
    "x": window.innerWidth / 2 - box.width / 2, "y": window.innerHeight / 2 - box.y / 4
  });
  node.textContent = message;
  svg_layer[0].appendChild(node);
}

const open_timer = setInterval(check_if_open, 1000);

function check_if_open() {
  if (ws && ws.readyState === WebSocket.OPEN) {
    send_graph_count_update_event();
    return;
  }
  console.log("Graph Connection has closed.\n");
  clearInterval(open_timer);
  showClosedNotice();
}

// ---- input ----

function SVG_coords(client_x, client_y) {
  const point = svg.createSVGPoint();
  point.x = client_x;
  point.y = client_y;
  const p = point.matrixTransform(svg.getScreenCTM().inverse());
  return [Math.trunc(p.x), Math.trunc(p.y)];
}

function suppress(e) {
  e.preventDefault();
  e.stopPropagation();
}

function touchWords(e) {
  const words = [e.touches.length];
  for (let i = 0; i < e.touches.length; i++)
    words.push(...SVG_coords(e.touches[i].clientX, e.touches[i].clientY));
  return words;
}

function dateStamp(d) {
  const two = (n) => (n < 10 ? "0" : "") + n;
  return "graph_" + d.getFullYear() + "_" + two(d.getMonth() + 1) + "_" + two(d.getDate()) + "_at_" +
    two(d.getHours()) + "." + two(d.getMinutes()) + "." + two(d.getSeconds()) + ".svg";
}

function saveSnapshot() {
  const rect = createNode("rect", {
    "x": 0, "y": 0, "width": window.innerWidth, "height": window.innerHeight, "fill": "#000000"
  });
  svg.insertBefore(rect, svg.firstChild);
  // Canvases do not serialise: the copy shows each plot's picture as an image in its place.
  const copy = svg.cloneNode(true);
  const plots = svg.querySelectorAll("foreignObject.plot");
  plots.forEach((holder) => showPlot(holder.plot));
  copy.querySelectorAll("foreignObject.plot").forEach((holder, i) => {
    const image = createNode("image", { "href": plots[i].plot.canvas.toDataURL("image/png") });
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

function installInput() {
  svg.addEventListener("mousedown", (e) => {
    suppress(e);
    init_audio();
    button_down |= 1 << e.button;
    sendWords(WS_EVENT_BUTTON_DOWN, [...SVG_coords(e.clientX, e.clientY), e.button]);
  });
  svg.addEventListener("mouseup", (e) => {
    suppress(e);
    button_down &= ~(1 << e.button);
    sendWords(WS_EVENT_BUTTON_UP, [...SVG_coords(e.clientX, e.clientY), e.button]);
  });
  svg.addEventListener("mousemove", (e) => {
    suppress(e);
    if (button_down)
      sendWords(WS_EVENT_MOUSE_MOVE, SVG_coords(e.clientX, e.clientY));
  });
  svg.addEventListener("wheel", (e) => {
    suppress(e);
    if (e.deltaY === 0)
      return;
    sendWords(WS_EVENT_WHEEL, [...SVG_coords(e.clientX, e.clientY), e.deltaY > 0 ? 1 : -1]);
  }, { passive: false });
  svg.addEventListener("touchstart", (e) => {
    suppress(e);
    init_audio();
    sendWords(WS_EVENT_TOUCHSTART, touchWords(e));
  }, { passive: false });
  svg.addEventListener("touchmove", (e) => {
    suppress(e);
    sendWords(WS_EVENT_TOUCHMOVE, touchWords(e));
  }, { passive: false });
  svg.addEventListener("touchend", (e) => {
    suppress(e);
    init_audio();
    sendWords(WS_EVENT_TOUCHEND, touchWords(e));
  }, { passive: false });
  svg.addEventListener("touchcancel", (e) => {
    suppress(e);
    sendWords(WS_EVENT_TOUCHCANCEL, touchWords(e));
  }, { passive: false });
  document.addEventListener("contextmenu", suppress);
  document.addEventListener("selectstart", suppress);
  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey && (e.key === "d" || e.key === "D")) {
      suppress(e);
      saveSnapshot();
    }
  });
  window.addEventListener("resize", displayWindowSize);
}

function setUp() {
  document.documentElement.style.height = "100%";
  document.body.style.height = "100%";
  document.body.style.margin = "0";
  document.body.style.overflow = "hidden";
  // The measuring SVG must take no room in the page flow, or the drawing starts a text line
  // lower. Set here: the page's content security policy refuses inline style attributes.
  text_sizing.ownerSVGElement.style.position = "absolute";
  svg = document.createElementNS(svgns, "svg");
  svg.setAttribute("width", "100%");
  svg.setAttribute("height", "100%");
  svg.style.display = "block";
  for (let layer = 0; layer < num_layers; layer++)
    svg_layer[layer] = newLayerElement();
  document.body.appendChild(svg);
  installInput();
  start();
}

if (document.readyState === "loading")
  document.addEventListener("DOMContentLoaded", setUp);
else
  setUp();
