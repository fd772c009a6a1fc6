/*
 * Holds the one shared player pointer; while null, play_beep() does nothing.
 */
#include "input/beep_hook.h"

void (*beep_player)(board_beep sound) = nullptr;
