#pragma once

#include <cstdint>

#include "menus/menu_page.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/multiselect.h"
#include "toolkit/widgets/number_box.h"

// Chooses which ADC's signal triggers the time captures, or free run, and the trigger level. It
// only writes trigger_source and trigger_level; the next trigger capture uses them.
class menu_trigger_select : public menu_page
{
 public:
  select_one* source_list;  // child
  number_box* level_box;    // child
  connection<multiselect, selection_changed_event, menu_trigger_select, int, int>*
      source_connection;
  int list_x = 0, list_y = 0, list_w = 0, list_h = 0;
  int box_x = 0, box_y = 0, box_w = 0, box_h = 0;

  menu_trigger_select(const char* title, color background);
  ~menu_trigger_select() override;

  void draw() override;
  void on_select() override;
};

// Items of the source list built last, "Free Run" included.
extern int32_t trigger_list_count;
