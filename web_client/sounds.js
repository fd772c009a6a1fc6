// The beeps the program asks for, synthesised at start; a rejected entry also flashes the page.
import {
  BEEP_ID_TOUCH_RECOGNIZED,
  BEEP_ID_ENTRY_ACCEPTED,
  BEEP_ID_ENTRY_REJECTED,
} from "./protocol.js";
import { screenFlash } from "./drawing.js";

function newAudioContext() {
  try {
    return new (window.AudioContext || window.webkitAudioContext)();
  } catch {
    return null;
  }
}

const audio_context = newAudioContext();

// A tone of `freq` Hz sounding for the first quarter of `ms`.
function toneSound(amp, freq, ms) {
  const sound = { buffer: null };
  if (!audio_context) return sound;
  const rate = audio_context.sampleRate;
  const n = Math.floor((ms * rate) / 1000);
  const buffer = audio_context.createBuffer(1, n + 2048, rate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < n + 2048; i++) {
    let v = 0;
    if (i < n / 4) {
      v = amp * Math.sin((2 * Math.PI * freq * i) / rate) * 30000;
      while (v > 32767) v -= 32767;
      while (v < -32767) v += 32767;
    }
    data[i] = v / 32767;
  }
  sound.buffer = buffer;
  return sound;
}

function loadSound(url) {
  const sound = { buffer: null };
  if (!audio_context) return sound;
  fetch(url)
    .then((response) => response.arrayBuffer())
    .then((bytes) => audio_context.decodeAudioData(bytes))
    .then((buffer) => {
      sound.buffer = buffer;
    })
    .catch(() => {});
  return sound;
}

const sounds = {
  touch: toneSound(0.2, 400, 300),
  accepted: toneSound(0.4, 800, 300),
  rejected: toneSound(2.5, 50, 300),
  // Loaded with the page as before; no beep plays it yet.
  yay: loadSound("yay.wav"),
};

function playSound(sound) {
  if (!audio_context || !sound.buffer) return;
  const source = audio_context.createBufferSource();
  source.buffer = sound.buffer;
  const gain = audio_context.createGain();
  gain.gain.value = 1;
  source.connect(gain);
  gain.connect(audio_context.destination);
  source.start(0);
}

// Browsers start audio suspended until the user touches the page.
export function resumeAudio() {
  if (audio_context && audio_context.state === "suspended") audio_context.resume();
}

export function beep(id) {
  if (id === BEEP_ID_TOUCH_RECOGNIZED) playSound(sounds.touch);
  else if (id === BEEP_ID_ENTRY_ACCEPTED) playSound(sounds.accepted);
  else if (id === BEEP_ID_ENTRY_REJECTED) {
    screenFlash();
    playSound(sounds.rejected);
  } else console.log("Beeper ID " + id + " isn't defined.\n");
}
