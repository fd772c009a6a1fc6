#include "platform/mio_pins.h"

#include <unistd.h>

// The real pins follow the registers on their own.
void mio_pins_changed(volatile uint32_t*) {}

void mio_pin_pause(int microseconds)
{
  usleep(microseconds);
}
