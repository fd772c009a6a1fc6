#pragma once
// An output whose viewers come and go, like the web browsers. The application builds it and
// hands it to the multiplexer, which asks it before each choice of the output in charge.

#include "toolkit/display.h"

class remote_display : public display
{
 public:
  using display::display;

  // Lets viewers that left go and picks the current one.
  virtual void select_connection() = 0;
  // Whether a viewer is current, so this output can be put in charge.
  virtual bool has_current() const = 0;
  // Another output (the monitor) is in charge: the viewers watch it. Set by the multiplexer.
  bool other_in_charge = false;
  // A script holds the SCPI lock: every viewer watches and its input is dropped. Set by the
  // application each pass (this library knows nothing of the SCPI server).
  bool under_remote_control = false;
  // While another output is in charge: draws the whole tree (whose drawing the multiplexer
  // sends here meanwhile) at that output's size for the viewers; false when none could take it.
  virtual bool mirror(window*, int, int) { return false; }
};
