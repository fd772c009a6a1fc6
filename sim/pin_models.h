#pragma once

#include <cstdint>

// Host build: the chips on the virtual board's MIO pins. Given the GPIO controller's registers
// (mapped from the virtual board's physical memory), the models see the pin levels the registers
// drive, act on their edges, and write the levels of every pin into the input data registers.
void virtual_board_pins_changed(volatile uint32_t* gpio);
