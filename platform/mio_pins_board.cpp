#include "platform/mio_pins.h"

// The real pins follow the registers on their own.
void mio_pins_changed(volatile uint32_t*) {}
