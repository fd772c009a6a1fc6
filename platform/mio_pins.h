#pragma once

#include <cstdint>

// The seam between the processor's GPIO controller and what hangs on its MIO pins. The pin driver
// calls this after every write to the controller's registers (mapped at its physical address).
// On the board the hardware follows by itself; on a host the virtual board's chip models see the
// new pin levels and drive the controller's input data registers.
void mio_pins_changed(volatile uint32_t* gpio);

// The pause between two pin changes of a software-driven serial link. On the board it is a sleep
// the chips' timing needs; on a host the chip models need none, and the pauses are only kept as
// an overall pace (a host's scheduler would stretch each short sleep many times over).
void mio_pin_pause(int microseconds);
