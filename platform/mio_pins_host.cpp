#include "platform/mio_pins.h"

#include "sim/pin_models.h"

#include <unistd.h>

// The chip models of the virtual board stand where the board's chips are.
void mio_pins_changed(volatile uint32_t* gpio)
{
  virtual_board_pins_changed(gpio);
}

void mio_pin_pause(int microseconds)
{
  // Whole milliseconds of the pauses asked for so far.
  static thread_local int owed = 0;
  owed += microseconds;
  if (owed >= 1000)
  {
    usleep(owed);
    owed = 0;
  }
}
