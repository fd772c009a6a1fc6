#pragma once

#include "audio/beep_sound.h"

// The two sets of sounds, computed before main runs. The local display plays the first for its
// own beeps; the touch-screen calibration and the converter and configuration menus play the
// second directly, whichever display is primary.
struct beep_set
{
  beep_sound touch_recognized;
  beep_sound entry_accepted;
  beep_sound entry_rejected;

  explicit beep_set(double accepted_amplitude);
};

extern beep_set local_display_beeps;
extern beep_set direct_beeps;

// Requests a sound of the set from the process's beep manager (safe from any thread).
void beep_local_touch_recognized();
void beep_local_entry_accepted();
void beep_local_entry_rejected();
void beep_direct_touch_recognized();
void beep_direct_entry_accepted();
void beep_direct_entry_rejected();
