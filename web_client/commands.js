// Carries out each command the program sends, on the page.
import * as P from "./protocol.js";
import * as D from "./drawing.js";
import { drawGraph } from "./plots.js";
import { drawWaterfall, frameShown } from "./waterfall.js";
import { beep } from "./sounds.js";
import { acknowledgeGraph, sendFloats } from "./connection.js";

// Only the instrument's own exports are saved: a path of this server, nothing else.
function download(where) {
  if (!/^\/export\/graph\/\d+\.csv$/.test(where)) return;
  const link = document.createElement("a");
  link.href = where;
  link.download = where.slice(where.lastIndexOf("/") + 1);
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function svgFromWeb(c) {
  const image = D.createNode("image", { x: c.x, y: c.y, href: c.path });
  if (c.width !== 0) image.setAttribute("width", c.width);
  if (c.height !== 0) image.setAttribute("height", c.height);
  return image;
}

export function execute(buffer) {
  const c = P.readCommand(buffer);
  switch (c.type) {
    case P.WS_COMMAND_RECTANGLE:
      D.add(
        D.createNode("rect", {
          x: c.x1,
          y: c.y1,
          width: c.x2 - c.x1,
          height: c.y2 - c.y1,
          fill: c.color,
        }),
      );
      break;
    case P.WS_COMMAND_TRIANGLE:
      D.add(
        D.createNode("polygon", {
          points: c.points.map(([x, y]) => x + "," + y).join(" "),
          fill: c.color,
        }),
      );
      break;
    case P.WS_COMMAND_CIRCLE:
      D.add(D.createNode("circle", { cx: c.x, cy: c.y, r: c.r, fill: c.color }));
      break;
    case P.WS_COMMAND_LINE:
      D.add(
        D.createNode("line", {
          stroke: c.color,
          "stroke-width": c.width,
          x1: c.x1,
          y1: c.y1,
          x2: c.x2,
          y2: c.y2,
        }),
      );
      break;
    case P.WS_COMMAND_GRAPH_DATA:
    case P.WS_COMMAND_GRAPH_DATA_OLD:
      // The older graph message is laid out as the current one and drawn alike.
      acknowledgeGraph(c.graph_count);
      drawGraph(D.currentLayer(), c.graph());
      break;
    case P.WS_COMMAND_WATERFALL:
      acknowledgeGraph(c.graph_count);
      drawWaterfall(c);
      break;
    case P.WS_COMMAND_TEXT:
      D.add(D.createTextNode(c.text, c.color, c.flags, c.x, c.y));
      break;
    case P.WS_COMMAND_MULTICOLORED_TEXT:
      D.add(D.createMulticoloredTextNode(c.bytes, c.colors, c.flags, c.x, c.y));
      break;
    case P.WS_COMMAND_SVG_FROM_WEB:
      D.add(svgFromWeb(c));
      break;
    case P.WS_COMMAND_FONT:
      D.setFont(c.name, c.size);
      break;
    case P.WS_COMMAND_TEXT_SIZE: {
      const box = D.measureText(c.text);
      sendFloats(P.WS_EVENT_TEXT_SIZE, [box.width, D.page.font_size]);
      break;
    }
    case P.WS_COMMAND_DOWNLOAD:
      download(c.text);
      break;
    case P.WS_COMMAND_SET_CURRENT_LAYER:
      D.setCurrentLayer(c.layer);
      break;
    case P.WS_COMMAND_CLEAR_LAYER:
      D.clearLayer(c.layer);
      break;
    case P.WS_COMMAND_MAKE_LAYER_VISIBLE:
      D.makeLayerVisible(c.layer);
      break;
    case P.WS_COMMAND_MAKE_LAYER_HIDDEN:
      D.makeLayerHidden(c.layer);
      break;
    case P.WS_COMMAND_SET_LAYER_VISIBILITY:
      D.setLayerVisibility(c.mask);
      break;
    case P.WS_COMMAND_COPY_LAYER_TO_LAYER:
      D.copyLayerToLayer(c.from, c.to);
      break;
    case P.WS_COMMAND_MOVE_LAYER_TO_LAYER:
      D.moveLayerToLayer(c.from, c.to);
      frameShown();
      break;
    case P.WS_COMMAND_BEEP:
      beep(c.id);
      break;
    default:
      console.log("Got an unhandled command packet of type " + c.type + "\n");
  }
}
