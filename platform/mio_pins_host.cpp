#include "platform/mio_pins.h"

#include "sim/pin_models.h"

// The chip models of the virtual board stand where the board's chips are.
void mio_pins_changed(volatile uint32_t* gpio)
{
  virtual_board_pins_changed(gpio);
}
