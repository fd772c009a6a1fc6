#include "input/beep_hook.h"

void (*beep_player)(beep_sound sound) = nullptr;
