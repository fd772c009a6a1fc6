/*
 * Turns a beep code into the matching local or direct beep function. use_board_beeper puts
 * play_on_board into beep_player, the pointer through which callers reach it.
 */
#include "app/board_beeps.h"

#include "audio/beep_sounds.h"
#include "input/beep_hook.h"

#include <cstdlib>

static void play_on_board(board_beep sound)
{
  switch (sound)
  {
    case LOCAL_BEEP_TOUCH_RECOGNIZED:
      beep_local_touch_recognized();
      return;
    case LOCAL_BEEP_ENTRY_ACCEPTED:
      beep_local_entry_accepted();
      return;
    case LOCAL_BEEP_ENTRY_REJECTED:
      beep_local_entry_rejected();
      return;
    case DIRECT_BEEP_TOUCH_RECOGNIZED:
      beep_direct_touch_recognized();
      return;
    case DIRECT_BEEP_ACCEPTED:
      beep_direct_entry_accepted();
      return;
    case DIRECT_BEEP_REJECTED:
      beep_direct_entry_rejected();
      return;
  }
  // Each case returns, so only a value outside the six listed gets here and ends the program.
  abort();
}

void use_board_beeper()
{
  beep_player = play_on_board;
}
