#pragma once

// Lets the local display and the touch-screen calibration sound through the program's beeper.
// Called at the start of the program, before any display exists.
void use_board_beeper();
