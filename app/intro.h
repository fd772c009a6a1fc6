#pragma once
// The start screen: logo, title and description, notice lines, the identity of the loaded
// fabric design, and a status line following the start-up, with a blinking "Start" where the
// menu corner lies.

#include "toolkit/window.h"

class intro : public window
{
 public:
  float scale = 1;
  int32_t blink_count = 0;
  bool blink_on = false;

  intro();

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
};

// The identity has been printed to standard output once this run.
extern bool identity_printed;

// The text the start screen shows for the loaded design: its version and DNA when it matches
// this software, else the mismatch warning. Sets *matches.
void design_identity_text(char* text, int size, bool* matches);
