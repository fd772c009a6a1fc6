#pragma once

#include "menus/menu_page.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/button.h"

// The "Self Test" entry of the main menu: the last self-test's report (this run's or the result
// file's), one line per check with its figure and verdict, and a button that runs it again. While
// it runs the lines come in as the checks end; the graphs wait meanwhile.
class menu_selftest : public menu_page
{
 public:
  button* run_button;
  connection<button, selection_changed_event, menu_selftest, int, int>* run_connection;

  menu_selftest();
  ~menu_selftest() override;

  // Starts a run unless one runs already.
  void run();
  bool shown(window* w) override;
  void draw() override;
};

// Builds the entry and wires the self-test's end to it and to the generator menus, whose outputs
// go off with the generators.
menu_selftest* build_selftest_menu();
