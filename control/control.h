#pragma once
// The instrument's SCPI commands: handlers registered into scpi's table that act on the menus,
// graphs, data and generators exactly as the menus do, on the main thread between passes, so the
// monitor and the browsers show what a command did at once. What lives in app/ (the main menu's
// actions, the setup slots, the configuration menu) reaches the handlers through the hooks app
// fills in at start-up.

#include <cstdint>
#include <string>

class menu;
class menu_adc_control;
class menu_dac_control;
class menu_trigger_select;
class scpi_table;

class control_hooks
{
 public:
  menu** graph_setup_menu = nullptr;  // "Graph Setup"
  menu_trigger_select** trigger_menu = nullptr;
  menu_adc_control** adc_menus = nullptr;  // 8, by software number; null where none
  menu_dac_control** dac_menus = nullptr;
  // "New Graph" and "Go to Graphs" as a touch runs them.
  void (*new_graph)() = nullptr;
  void (*go_to_graphs)() = nullptr;
  // No graph entries, the start screen shown (the graph pane's windows go first).
  void (*clear_graphs)() = nullptr;
  // The setup slots, 1 ... slot_count. A save is written by another thread: save_slot starts it
  // (false: it could not), saved_slot tells how it went: -1 not yet, 0 failed (with a reason), 1
  // written.
  int slot_count = 0;
  bool (*save_slot)(int slot) = nullptr;
  int (*saved_slot)(int slot, const char** reason) = nullptr;
  bool (*recall_slot)(int slot) = nullptr;
  // "Restart" into configuration n: returns only when the program could not be replaced.
  void (*restart_into)(int n) = nullptr;
  // A new ADC rate for the current configuration, as the Configuration menu takes it; false
  // with a reason when the configuration has no selectable rate or the clocks cannot make it.
  bool (*set_sampling_rate)(double mhz, const char** reason) = nullptr;
  // The board self-test for *TST?: start_self_test starts a run (false: it could not),
  // self_test_result answers -1 while it runs, then 0 passed, 1 failed. Null: only the
  // converters and clocks are checked.
  bool (*start_self_test)() = nullptr;
  int (*self_test_result)() = nullptr;
  // The address a client connected from, for the log line of a wrong password; may be null.
  std::string (*peer_of)(int client) = nullptr;
};

extern control_hooks the_control_hooks;

// Registers every instrument command after the library's status commands, and the table's
// completion and client-closed functions.
void control_register(scpi_table& table);

// After the pass's commands ran: x and y ranges set in them take effect together, so start/stop
// and center/span do not depend on their order; a single acquisition (INITiate) that has
// settled stops the graphs. Main thread, holding the multiplexer's lock.
void control_after_commands();

// Whether a client holds the SCPI lock (SYSTem:LOCK:REQuest?): the panels show "Under remote
// control" from it. Any thread may ask.
bool scpi_lock_held();

// Updates a curve's average needs after a restart before it has settled, by averaging choice
// and kind: 0.96^k for spectra, 0.9^k for transfer curves, until that reaches the choice's
// coefficient ("None" 1, "Huge" 113 for spectra). Peak holds: the brief hold's 50, 1 for the
// infinite hold.
int32_t settling_updates(int32_t averaging, bool transfer);
