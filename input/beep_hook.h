#pragma once
// The board's beeps as the local display and the touch-screen calibration ask for them. The
// beeper, which owns the sound device, installs the player; until it does, they are silent.

enum board_beep
{
  // The local display's own set.
  LOCAL_BEEP_TOUCH_RECOGNIZED,
  LOCAL_BEEP_ENTRY_ACCEPTED,
  LOCAL_BEEP_ENTRY_REJECTED,
  // The set played directly, whichever display is primary (calibration, some menus).
  DIRECT_BEEP_TOUCH_RECOGNIZED,
  DIRECT_BEEP_ACCEPTED,
  DIRECT_BEEP_REJECTED,
};

// Safe from any thread: a player only stores the request.
extern void (*beep_player)(board_beep sound);

inline void play_beep(board_beep sound)
{
  if (beep_player)
    beep_player(sound);
}
