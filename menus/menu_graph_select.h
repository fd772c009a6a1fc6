#pragma once
// One graph's entry in "Graph Setup": its configuration, with lists for type,
// sources, units and averaging that rewrite it at once, and a button to delete
// it. While no source is selected the entry keeps the user from leaving it.

#include "data/graph_config.h"
#include "menus/menu_page.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/multiselect.h"

class display;
class menu_graph_select;

constexpr color GRAPH_SETUP_PANEL_COLOR = 0x2945;

using list_connection =
    connection<multiselect, selection_changed_event, menu_graph_select, int, int>;
using button_connection = connection<button, selection_changed_event, menu_graph_select, int, int>;

class menu_graph_select : public menu_page
{
 public:
  display* screen;  // where the entry captures events, from before it has a parent
  graph_config config;
  select_one* type_list = nullptr;
  multiselect* sources_list = nullptr;   // "Source(s)", or "To" for transfer types
  select_one* reference_list = nullptr;  // "From", transfer types only
  select_one* x_units_list = nullptr;
  select_one* y_units_list = nullptr;
  select_one* averaging_list = nullptr;
  select_one* readout_list = nullptr;  // "Readout", spectrum types only
  button* delete_button = nullptr;
  button* save_button = nullptr;  // the shown graph of this entry, as CSV, in the browser
  // The shown graph's markers ("Peak Marker", "Next Peak", "Clear Markers") and its view
  // ("Full Span", "Auto Y").
  static constexpr int GRAPH_BUTTONS = 5;
  button* marker_buttons[GRAPH_BUTTONS] = {};
  list_connection* type_connection = nullptr;
  list_connection* list_connections[6] = {};
  button_connection* delete_connection = nullptr;
  button_connection* save_connection = nullptr;
  button_connection* marker_connections[GRAPH_BUTTONS] = {};
  // The rectangle around all widgets, in the entry's coordinates.
  int widgets_x = 0, widgets_y = 0, widgets_w = 0, widgets_h = 0;
  // Set while handle_event runs, so it learns when a choice deleted the entry.
  bool* deleted_flag = nullptr;

  menu_graph_select(display* screen, const char* name, const graph_config& cfg, color background);
  ~menu_graph_select() override;

  void build_widgets(const graph_config& cfg);
  // Takes the x unit's factor of today's catalogue (it changes with the sampling rate).
  void apply_x_units();
  // Rewrites the configuration and the title from the lists.
  void rebuild_config();
  void on_type_changed();
  void on_delete();
  void on_save();
  void on_marker_button(int which);

  bool shown(window* w) override;

  void draw() override;
  // Repaints whatever asked for it each time the setup menu repaints, whether or not the entry
  // itself changed.
  void update() override { update_shown_widgets(); }
  bool handle_event(event* e) override;

 private:
  void delete_widgets();
};
