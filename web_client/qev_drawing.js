// Qev browser client: draws what the instrument sends over the "lws-qev" web socket into 32
// stacked SVG layers and reports mouse, touch, wheel and size changes back. It holds no
// application logic of its own. This entry module wires the others together:
//   protocol.js   message numbers, commands' fields at their offsets, events' bytes
//   commands.js   each command carried out on the page
//   drawing.js    the page, its layers, shapes and texts
//   plots.js      curves drawn into a canvas per plot area
//   sounds.js     beeps
//   input.js      mouse, wheel, touch and keys
//   connection.js the web socket and the events sent on it
import * as D from "./drawing.js";
import { execute } from "./commands.js";
import { beep } from "./sounds.js";
import { installInput, saveSnapshot } from "./input.js";
import { connection, connect, sendWords, watchConnection } from "./connection.js";

function setUp() {
  document.documentElement.style.height = "100%";
  document.body.style.height = "100%";
  document.body.style.margin = "0";
  document.body.style.overflow = "hidden";
  D.setUpPage(document.getElementById("text_sizing"));
  installInput();
  connect(execute);
}

setUp();
watchConnection();

// The client's parts by their names of old, for the page's own scripts: the browser tests drive
// the client through them, and they help in the browser's console.
Object.assign(window, {
  svg: D.page.svg,
  svg_layer: D.page.layers,
  svg_layer_visible: D.page.visible,
  open_timer: connection.open_timer,
  execute,
  createNode: D.createNode,
  clearLayer: D.clearLayer,
  setLayerVisibility: D.setLayerVisibility,
  copyLayerToLayer: D.copyLayerToLayer,
  moveLayerToLayer: D.moveLayerToLayer,
  do_beep: beep,
  saveSnapshot,
  sendWords,
});
