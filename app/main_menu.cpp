/*
 * Builds the menu tree and carries out its graph actions. The Graph Setup menu doubles as the list
 * of graphs: its first child is the entry that adds one, and the children after it hold the
 * graphs' configurations. Going to the graphs turns that list into new windows in pane 0, while
 * the tree itself sits in pane 1. The board flags and the converter inventory must be filled in
 * before the tree is built, because they decide which converter entries exist.
 */
#include "app/main_menu.h"

#include <cstdio>

#include "core/app_state.h"
#include "app/graph_zone_check.h"
#include "app/menu_config.h"
#include "app/menu_selftest.h"
#include "app/setup_slots.h"
#include "app/start_screen.h"
#include "core/app_config.h"
#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "data/graph_config.h"
#include "display/displays.h"
#include "graph/create_graph.h"
#include "graph/graph.h"
#include "menus/menu_adc_control.h"
#include "menus/menu_dac_control.h"
#include "menus/menu_graph_select.h"
#include "menus/menu_trigger_select.h"
#include "platform/documents_location.h"
#include "toolkit/widgets/are_you_sure.h"

menu* main_menu = nullptr;
menu* graph_setup_menu = nullptr;
// Entries this board does not use stay null, so code that walks these arrays has to check.
menu_adc_control* adc_control_menus[8];
menu_dac_control* dac_control_menus[8];

void new_graph_action(menu_action* entry, int selected, void* argument)
{
  if (selected != 1)
    return;
  menu* setup = static_cast<menu*>(argument);
  // The count includes the New Graph entry, so n is also the index the new child gets: n = 1 makes
  // "Graph 0" at index 1, and n = 13 means 12 graphs, the limit.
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
  // Done before selected is looked at, so even a call that goes no further sets the graphs
  // running.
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
    // Nothing to show yet: say how to get something.
    are_you_sure_show(d, NO_GRAPH_MESSAGE, nullptr, "OK", nullptr, nullptr, nullptr, nullptr);
    return;
  }
  for (int i = 1; i < setup->child_count; i++)
  {
    // The cast relies on Graph Setup holding nothing but graph entries after index 0.
    auto* entry_i = static_cast<menu_graph_select*>(setup->child_at(i));
    entry_i->apply_x_units();
    graph* g = create_graph(entry_i->config);
    check_nyquist_zone(g, entry_i->config);
    // Child 1 takes slot 0, matching its name "Graph 0"; a graph beyond the table is still shown
    // but gets no slot.
    if (i - 1 < GRAPH_MAX_NUMBERED)
      numbered_graphs[i - 1] = g;  // "Graph N" for exports
    d->add(g);
  }
  d->ignore_rest_of_touch();
}

// The trigger, ADC and DAC entries; the RFSoC4x2 has four ADCs and two DACs.
static void add_converter_menus(menu* main)
{
  main->add_item(new menu_trigger_select("Trigger Source", 0));
  menu* adcs = new menu("ADC Control", 0);
  main->add_item(adcs);
  for (int k = 0; k < adc_count; k++)
  {
    if (board_is_rfsoc4x2 && k >= 4)
      continue;
    // The menus are indexed by software number k, the inventory by hardware number, hence the
    // mapping.
    adc_control_menus[k] = new menu_adc_control(&adc_inventory[adc_sw_to_hw(k)], 0);
    adcs->add_item(adc_control_menus[k]);
  }
  menu* dacs = new menu("DAC Control", 0);
  main->add_item(dacs);
  for (int k = 0; k < dac_count; k++)
  {
    if (board_is_rfsoc4x2 && k >= 2)
      continue;
    dac_control_menus[k] = new menu_dac_control(&dac_inventory[dac_sw_to_hw(k)], 0);
    dacs->add_item(dac_control_menus[k]);
  }
  // The ZCU111 configuration at this rate is used with the last DAC looped back.
  if (board_is_zcu111 && adc_rate_khz == 3932160.0)
    dacs->selected = dac_count - 1;
}

menu* build_main_menu()
{
  main_menu = new menu("Main menu", 0);
  graph_setup_menu = new menu("Graph Setup", 0);
  // Has to be the first child, because the actions above count graphs from index 1.
  graph_setup_menu->add_item(new menu_action("New Graph", new_graph_action, graph_setup_menu));
  main_menu->add_item(new menu_action("Go to Graphs", go_to_graphs_action, graph_setup_menu));
  main_menu->add_item(graph_setup_menu);
  add_converter_menus(main_menu);
  main_menu->add_item(new menu_config(graph_setup_menu));
  main_menu->add_item(build_save_setup_menu());
  main_menu->add_item(build_recall_setup_menu());
  main_menu->add_item(build_selftest_menu());
  add_document_menu(main_menu, documents_parent_directory(), "Documents");
  return main_menu;
}

void build_menus()
{
  // The tree is built before the lock is taken, so the lock is held just for attaching it.
  menu* m = build_main_menu();
  // The multiplexer's thread may be re-parenting the tree for a new monitor.
  pthread_mutex_lock(&the_displays->lock);
  the_displays->add_to_pane(m, 1);
  pthread_mutex_unlock(&the_displays->lock);
}
