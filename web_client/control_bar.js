// Who is in charge. A browser that is not watches: the picture of the display in charge,
// scaled to fit its window, under a slim bar that says who is in charge and offers
// "Take control". Loading, resizing or turning the page never takes control; the button, or a
// press or touch on the picture, does.
import { WS_EVENT_TAKE_CONTROL } from "./protocol.js";
import { page } from "./drawing.js";
import { sendWords } from "./connection.js";

const IN_CHARGE = 0;
const REMOTE_CONTROL = 3;
const LOG_IN = 4;

export const control = {
  state: IN_CHARGE,
  // The size of the picture watched; the window's own while in charge.
  width: 0,
  height: 0,
  bar: null,
  label: null,
  button: null,
};

function makeBar() {
  const bar = document.createElement("div");
  bar.id = "control_bar";
  Object.assign(bar.style, {
    position: "fixed",
    top: "0",
    left: "0",
    right: "0",
    height: "28px",
    display: "none",
    alignItems: "center",
    gap: "12px",
    padding: "0 10px",
    background: "rgba(20, 40, 80, 0.85)",
    color: "#ffffff",
    font: "14px Helvetica, Arial, sans-serif",
    zIndex: "10",
  });
  const label = document.createElement("span");
  const button = document.createElement("button");
  button.id = "take_control";
  button.textContent = "Take control";
  Object.assign(button.style, { font: "inherit", padding: "1px 10px", cursor: "pointer" });
  button.addEventListener("click", (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (control.state === LOG_IN) window.location.assign("/login");
    else sendWords(WS_EVENT_TAKE_CONTROL, []);
  });
  bar.appendChild(label);
  bar.appendChild(button);
  document.body.appendChild(bar);
  control.bar = bar;
  control.label = label;
  control.button = button;
}

// The drawing's coordinates: the window's own while in charge, the watched picture's (scaled
// to fit, centred) while watching.
export function fitPicture(w, h) {
  const watching = control.state !== IN_CHARGE && control.width > 0 && control.height > 0;
  const vw = watching ? control.width : w,
    vh = watching ? control.height : h;
  page.svg.setAttribute("viewBox", "0 0 " + vw + " " + vh);
}

export function showControlBar(c) {
  if (!control.bar) makeBar();
  control.state = c.state;
  control.width = c.width;
  control.height = c.height;
  control.label.textContent = c.text;
  control.bar.style.display = c.state === IN_CHARGE ? "none" : "flex";
  control.button.style.display = c.state === REMOTE_CONTROL ? "none" : "";
  control.button.textContent = c.state === LOG_IN ? "Log in" : "Take control";
  fitPicture(window.innerWidth, window.innerHeight);
}
