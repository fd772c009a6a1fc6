#pragma once

#include "util/axis_scale.h"
#include "menus/menu_page.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/multiselect.h"
#include "toolkit/widgets/number_box.h"

// The "Configuration" entry of the main menu: the configurations of the file with the selected
// one's description. Another configuration is taken by restarting the program into it; the
// current one, when its rate is selectable, takes a new ADC rate without a restart: the clock
// program says what it can make, the user confirms inexact and out-of-specification rates, and
// the clocks, the converter tiles and the graphs follow.
class menu_config : public menu_page
{
 public:
  menu* graph_setup;  // not owned
  select_one* config_list;
  button* restart_button;
  number_box* rate_box;
  double requested_mhz;
  double achievable_mhz;
  connection<multiselect, selection_changed_event, menu_config, int, int>* list_connection;
  connection<button, selection_changed_event, menu_config, int, int>* restart_connection;
  connection<number_box, double, menu_config, int, int>* rate_connection;

  menu_config(menu* graph_setup);
  ~menu_config() override;

  // Re-executes the program with "-config <selected>" added; returns only if that fails.
  void restart();
  // Asks the clock program for the rate it can make of `requested_mhz` into `achievable_mhz`;
  // false when it gave no answer.
  bool ask_clocks();
  // Asks the clock program for the rate it can make of `requested_mhz` and confirms it.
  void check_rate();
  void inexact_answer(int answer);
  void danger_answer(int answer);
  // Reprograms the clocks for `achievable_mhz`, restarts the tiles, adjusts the graphs.
  void apply_rate();

  // Whether a child is placed on the display for the selected configuration.
  bool shown(window* w) override;

  void draw() override;
};

// "MHz" and "GHz"; the value stays in MHz.
extern const axis_scale rate_units[2];

// A graph's x range within 2 MHz of a zone's edges spans the whole zone: it follows the zone when
// the rate changes (and when a setup kept at another rate is restored).
bool near_zone_edge(double x, double edge);
