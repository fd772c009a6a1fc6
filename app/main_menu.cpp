#include "app/main_menu.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/graph_zone_check.h"
#include "app/start_screen.h"
#include "data/graph_config.h"
#include "display/displays.h"
#include "graph/create_graph.h"
#include "graph/graph.h"
#include "menus/menu_graph_select.h"

menu* main_menu = nullptr;
menu* graph_setup_menu = nullptr;

void new_graph_action(menu_action* entry, int selected, void* argument)
{
  if (selected != 1)
    return;
  menu* setup = static_cast<menu*>(argument);
  int n = setup->child_count;
  if (n >= MAX_GRAPHS + 1)
  {
    entry->get_display()->beep_entry_rejected();
    return;
  }
  char name[200];
  snprintf(name, sizeof name, "Graph %d", n - 1);
  graph_config cfg = make_graph_config(1);
  entry->ignore_rest_of_touch();
  setup->add_item(new menu_graph_select(entry->get_display(), name, cfg, 0));
  setup->select(n);
}

void go_to_graphs_action(menu_action* entry, int selected, void* argument)
{
  graphs_running = true;
  display* d = entry->get_display();
  if (selected != 1)
  {
    entry->ignore_rest_of_touch();
    return;
  }
  menu* setup = static_cast<menu*>(argument);
  d->select_pane(0, false);
  // The start screen and earlier graph windows go; the corner areas stay.
  ListElement<window>* e = d->children->head;
  while (e)
  {
    ListElement<window>* next = e->next_element();
    if (e->item->in_layout)
      d->delete_child(e->item);
    e = next;
  }
  if (setup->child_count <= 1)
  {
    show_start_screen(d);
    d->ignore_rest_of_touch();
    return;
  }
  for (int i = 1; i < setup->child_count; i++)
  {
    auto* entry_i = static_cast<menu_graph_select*>(setup->child_at(i));
    entry_i->apply_x_units();
    graph* g = create_graph(entry_i->config);
    check_nyquist_zone(g, entry_i->config);
    d->add(g);
  }
  d->ignore_rest_of_touch();
}

menu* build_main_menu()
{
  main_menu = new menu("Main menu", 0);
  graph_setup_menu = new menu("Graph Setup", 0);
  graph_setup_menu->add_item(new menu_action("New Graph", new_graph_action, graph_setup_menu));
  main_menu->add_item(new menu_action("Go to Graphs", go_to_graphs_action, graph_setup_menu));
  main_menu->add_item(graph_setup_menu);
  add_document_menu(main_menu, "/opt/Qev", "Documents");
  return main_menu;
}

void build_menus()
{
  menu* m = build_main_menu();
  // The multiplexer's thread may be re-parenting the tree for a new monitor.
  pthread_mutex_lock(&the_displays->lock);
  the_displays->add_to_pane(m, 1);
  pthread_mutex_unlock(&the_displays->lock);
}
