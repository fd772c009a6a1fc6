#include "app/main_menu_graph_entry.h"

graph_entry_placeholder::graph_entry_placeholder(const char* name) : menu(name, 0)
{
  // Stands where the lists will go; it gives the entry content, so its tab
  // can be touched like that of any graph.
  window* content = new window(0);
  content->in_layout = false;
  add(content, true);
}

void graph_entry_placeholder::draw()
{
  clear(background);
  needs_redraw = false;
  changed = true;
}

void graph_entry_placeholder::update() {}

void graph_entry_placeholder::draw_touch_hints() {}

bool graph_entry_placeholder::handle_event(event*)
{
  return true;
}
