#pragma once

#include "toolkit/widgets/menu.h"

// A graph's entry in "Graph Setup" while the graph setup lists do not exist
// yet: its tab can be touched and it shows an empty area.
class graph_entry_placeholder : public menu
{
 public:
  explicit graph_entry_placeholder(const char* name);

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;
};
