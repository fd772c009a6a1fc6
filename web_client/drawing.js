// The page the program draws on: LAYER_COUNT stacked SVG groups, of which the shown ones are
// children of the page's SVG in their order, and the shapes and texts drawn into them.
import {
  LAYER_COUNT,
  DRAW_TEXT_X_CENTER,
  DRAW_TEXT_X_RIGHT,
  DRAW_TEXT_Y_CENTER,
  DRAW_TEXT_Y_TOP,
  DRAW_TEXT_ROTATE_90_LEFT,
  DRAW_TEXT_ROTATE_90_RIGHT,
  bytesToString,
} from "./protocol.js";
import { retirePlots, copyPlots, showLayerPlots, movePlotPictures } from "./plots.js";

export const SVG_NS = "http://www.w3.org/2000/svg";

// The program lays text out with FreeSans' measures (Helvetica's). A browser without the named
// font used its own default instead (DejaVu Sans on Debian, a tenth wider), and texts ran out of
// their frames; these fonts of Helvetica's measures come first.
const FONT_FALLBACKS = ", FreeSans, Arial, 'Liberation Sans', 'Nimbus Sans', sans-serif";

export function fontFamily(name) {
  return "'" + name.replace(/['\\]/g, "") + "'" + FONT_FALLBACKS;
}

// Everything drawn: the page's SVG, each layer's group and whether it is shown, where drawing
// goes and in which font, and the hidden text element that measures texts.
export const page = {
  svg: null,
  layers: new Array(LAYER_COUNT),
  visible: new Array(LAYER_COUNT).fill(false),
  current_layer: 0,
  font_name: "Helvetica",
  font_size: 20,
  text_sizing: null,
  flash_running: false,
};

export function createNode(name, attributes) {
  const node = document.createElementNS(SVG_NS, name);
  for (const key in attributes) node.setAttribute(key, attributes[key]);
  return node;
}

function newLayerElement() {
  return document.createElementNS(SVG_NS, "g");
}

// The drawing fills the window; text_sizing is the page's hidden measuring element.
export function setUpPage(text_sizing) {
  page.text_sizing = text_sizing;
  setMeasuringFont(page.font_name, page.font_size);
  // The measuring SVG must take no room in the page flow, or the drawing starts a text line
  // lower. Set here: the page's content security policy refuses inline style attributes.
  text_sizing.ownerSVGElement.style.position = "absolute";
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("width", "100%");
  svg.setAttribute("height", "100%");
  svg.style.display = "block";
  page.svg = svg;
  for (let layer = 0; layer < LAYER_COUNT; layer++) page.layers[layer] = newLayerElement();
  document.body.appendChild(svg);
}

// The layer that drawing commands add to.
export function currentLayer() {
  return page.layers[page.current_layer];
}

export function add(node) {
  currentLayer().appendChild(node);
}

// ---- layers ----

function layerInRange(layer) {
  return Number.isInteger(layer) && layer >= 0 && layer < LAYER_COUNT;
}

export function setCurrentLayer(layer) {
  page.current_layer = layer;
}

export function clearLayer(layer) {
  if (!layerInRange(layer)) {
    console.log("Layer " + layer + " is out of range in clearLayer().\n");
    return;
  }
  const fresh = newLayerElement();
  if (page.visible[layer]) {
    page.layers[layer].remove();
    page.svg.appendChild(fresh);
  }
  retirePlots(page.layers[layer]);
  page.layers[layer] = fresh;
}

export function makeLayerVisible(layer) {
  if (!layerInRange(layer)) {
    console.log("Layer " + layer + " is out of range in makeLayerVisible().\n");
    return;
  }
  if (page.visible[layer]) page.layers[layer].remove();
  page.svg.appendChild(page.layers[layer]);
  page.visible[layer] = true;
  showLayerPlots(page.layers[layer]);
}

export function makeLayerHidden(layer) {
  if (!layerInRange(layer)) {
    console.log("Layer " + layer + " is out of range in makeLayerHidden().\n");
    return;
  }
  if (page.visible[layer]) page.layers[layer].remove();
  page.visible[layer] = false;
}

export function setLayerVisibility(mask) {
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    if ((mask >>> layer) & 1) makeLayerVisible(layer);
    else makeLayerHidden(layer);
  }
}

function layersOutOfRange(from, to) {
  if (layerInRange(from) && layerInRange(to)) return false;
  console.log(
    "One of layers layer_from=" +
      from +
      " or layer_to=" +
      to +
      " is out of range in swapLayerNumbers().\n",
  );
  return true;
}

export function copyLayerToLayer(from, to) {
  if (layersOutOfRange(from, to)) return;
  const { layers, visible } = page;
  const copy = layers[from].cloneNode(true);
  copyPlots(layers[from], copy);
  showLayerPlots(copy);
  if (visible[to]) page.svg.replaceChild(copy, layers[to]);
  retirePlots(layers[to]);
  layers[to] = copy;
}

export function moveLayerToLayer(from, to) {
  if (layersOutOfRange(from, to) || from === to) return;
  const { layers, visible } = page;
  const from_element = layers[from],
    to_element = layers[to];
  // The usual frame of a graph: new curves onto the shown ones.
  if (!visible[from] && visible[to] && movePlotPictures(from_element, to_element)) {
    retirePlots(from_element);
    layers[from] = newLayerElement();
    return;
  }
  showLayerPlots(from_element);
  if (visible[from] && visible[to]) to_element.remove();
  else if (visible[to]) page.svg.replaceChild(from_element, to_element);
  else if (visible[from]) from_element.remove();
  retirePlots(to_element);
  layers[to] = from_element;
  layers[from] = newLayerElement();
  visible[from] = false;
}

// ---- texts ----

export function setMeasuringFont(name, size) {
  page.text_sizing.setAttribute("font-family", fontFamily(name));
  page.text_sizing.setAttribute("font-size", size);
}

export function setFont(name, size) {
  page.font_name = name;
  page.font_size = size;
  setMeasuringFont(name, size);
}

export function measureText(text) {
  page.text_sizing.textContent = text;
  return page.text_sizing.getBBox();
}

function textOffsets(flags, width) {
  const font_size = page.font_size;
  let x_offset = 0,
    y_offset = 0;
  if (flags & DRAW_TEXT_X_RIGHT) x_offset = -width;
  else if (flags & DRAW_TEXT_X_CENTER) x_offset = -width / 2;
  if (flags & DRAW_TEXT_Y_TOP) y_offset = font_size;
  else if (flags & DRAW_TEXT_Y_CENTER) y_offset = font_size / 2;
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

export function createTextNode(text, fill, flags, x, y) {
  const node = createNode("text", {
    "font-family": fontFamily(page.font_name),
    "font-size": page.font_size,
    fill: fill,
    cursor: "default",
  });
  node.textContent = text;
  placeText(node, flags, x, y, measureText(text).width);
  return node;
}

// Bytes 10 to 31 in the text switch to colour 0 to 21.
export function createMulticoloredTextNode(bytes, colors, flags, x, y) {
  const node = createNode("text", {
    "font-family": fontFamily(page.font_name),
    "font-size": page.font_size,
    cursor: "default",
    visibility: "hidden",
  });
  let color = 0,
    start = 0;
  const addPiece = (end) => {
    const tspan = createNode("tspan", { fill: colors[color] });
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
      if (i === bytes.length - 1) break;
    }
  }
  if (i === bytes.length && start < bytes.length) addPiece(bytes.length);
  page.svg.appendChild(node);
  const width = node.getBBox().width;
  node.remove();
  placeText(node, flags, x, y, width);
  node.removeAttribute("visibility");
  return node;
}

// ---- whole-page notices ----

// A white flash over everything for a moment; none while one still shows.
export function screenFlash() {
  if (page.flash_running) return;
  page.flash_running = true;
  const rect = createNode("rect", {
    x: 0,
    y: 0,
    width: window.innerWidth,
    height: window.innerHeight,
    fill: "#ffffff",
  });
  page.svg.appendChild(rect);
  setTimeout(() => {
    rect.remove();
    page.flash_running = false;
  }, 20);
  setTimeout(() => {
    page.flash_running = false;
  }, 2000);
}

export function showClosedNotice() {
  setLayerVisibility(1);
  clearLayer(0);
  const message = "Graph Connection has Closed.";
  setMeasuringFont("Helvetica", 40);
  const box = measureText(message);
  const node = createNode("text", {
    "font-family": fontFamily("Helvetica"),
    "font-size": 40,
    fill: "red",
    cursor: "default",
    x: window.innerWidth / 2 - box.width / 2,
    y: window.innerHeight / 2 - box.y / 4,
  });
  node.textContent = message;
  page.layers[0].appendChild(node);
}
