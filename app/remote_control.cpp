#include "app/remote_control.h"

#include <cmath>
#include <cstdio>

#include "app/main_menu.h"
#include "app/menu_config.h"
#include "app/setup_keeper.h"
#include "app/setup_restore.h"
#include "control/control.h"
#include "core/app_config.h"
#include "display/displays.h"
#include "menus/menu_trigger_select.h"
#include "scpi/scpi_server.h"
#include "selftest/selftest_session.h"
#include "util/main_loop_wake.h"

namespace {

// Past this many clients a connection is closed at once.
constexpr int SCPI_MAX_CLIENTS = 16;

scpi_table* table = nullptr;
scpi_server* server = nullptr;
menu_trigger_select* trigger_entry = nullptr;

template <class T>
T* main_menu_entry()
{
  for (int i = 0; main_menu && i < main_menu->child_count; i++)
    if (auto* m = dynamic_cast<T*>(main_menu->child_at(i)))
      return m;
  return nullptr;
}

void new_graph()
{
  auto* entry = static_cast<menu_action*>(graph_setup_menu->child_at(0));
  new_graph_action(entry, 1, graph_setup_menu);
}

void go_to_graphs()
{
  auto* entry = static_cast<menu_action*>(main_menu->child_at(0));
  go_to_graphs_action(entry, 1, graph_setup_menu);
}

// A setup with nothing in it: no graph entries, the start screen, the rest as it is.
void clear_graphs()
{
  apply_setup(saved_setup());
}

// How the last save to each slot went: -1 under way, 0 failed, 1 written.
int save_results[SETUP_SLOTS + 1];
char save_reasons[SETUP_SLOTS + 1][200];

void save_answered(int slot, bool saved, const char* reason)
{
  if (slot < 1 || slot > SETUP_SLOTS)
    return;
  save_results[slot] = saved ? 1 : 0;
  snprintf(save_reasons[slot], sizeof save_reasons[slot], "%s", reason ? reason : "");
}

bool save_slot(int slot)
{
  save_results[slot] = -1;
  return save_setup_to_slot(slot, save_answered);
}

int saved_slot(int slot, const char** reason)
{
  *reason = save_reasons[slot];
  return save_results[slot];
}

// *TST?: a self-test run, as the "Self Test" page starts one (or the one going on).
int self_test_runs_seen = -1;

bool start_self_test()
{
  self_test_runs_seen = selftest_runs_finished;
  return selftest_running() || start_selftest();
}

int self_test_result()
{
  if (selftest_running() || selftest_runs_finished == self_test_runs_seen)
    return -1;
  const selftest_report* r = current_selftest_report();
  return r && r->passed ? 0 : 1;
}

void restart_into(int n)
{
  menu_config* m = main_menu_entry<menu_config>();
  if (!m || n < 0 || n >= m->config_list->item_count)
    return;
  m->config_list->set_selected(n);
  m->restart();
}

// As the Configuration menu takes a typed rate, except that a script cannot answer its
// questions: an inexact or out-of-specification rate is refused instead.
bool set_sampling_rate(double mhz, const char** reason)
{
  menu_config* m = main_menu_entry<menu_config>();
  if (!m || !current_config.selectable_sampling_rate)
  {
    *reason = "this configuration has no selectable rate";
    return false;
  }
  m->requested_mhz = mhz;
  if (!m->ask_clocks())
  {
    m->requested_mhz = m->achievable_mhz = adc_rate_mhz;
    *reason = "the clock program gave no rate";
    return false;
  }
  if (std::fabs(m->achievable_mhz - mhz) > 1e-6 ||
      m->achievable_mhz > current_config.spec_max_adc_sample_hz * 1e-6)
  {
    *reason = std::fabs(m->achievable_mhz - mhz) > 1e-6
                  ? "the clocks cannot make it exactly (SYSTem:CONFig:RATE? after a rate "
                    "they make)"
                  : "above the converter's specification";
    m->requested_mhz = m->achievable_mhz = adc_rate_mhz;
    return false;
  }
  m->apply_rate();
  m->request_redraw();
  return true;
}

std::string peer_of(int client)
{
  return server ? server->peer_of(client) : std::string();
}

}  // namespace

void start_remote_control()
{
  control_hooks& h = the_control_hooks;
  trigger_entry = main_menu_entry<menu_trigger_select>();
  h.graph_setup_menu = &graph_setup_menu;
  h.trigger_menu = &trigger_entry;
  h.adc_menus = adc_control_menus;
  h.dac_menus = dac_control_menus;
  h.new_graph = new_graph;
  h.go_to_graphs = go_to_graphs;
  h.clear_graphs = clear_graphs;
  h.slot_count = SETUP_SLOTS;
  h.save_slot = save_slot;
  h.saved_slot = saved_slot;
  h.recall_slot = recall_setup_from_slot;
  h.restart_into = restart_into;
  h.start_self_test = start_self_test;
  h.self_test_result = self_test_result;
  h.set_sampling_rate = set_sampling_rate;
  h.peer_of = peer_of;

  table = new scpi_table;
  control_register(*table);
  if (scpi_port == 0)
  {
    printf("SCPI server off (scpi_port 0).\n");
    return;
  }
  // A message queued wakes the main loop, which may be sleeping until something is due.
  server = new scpi_server(scpi_listen_address.c_str(), scpi_port, SCPI_MAX_CLIENTS,
                           main_loop_wake_signal);
  if (server->listening)
    printf("SCPI server listening on port %d.\n", scpi_port);
  fflush(stdout);
}

void remote_control_step()
{
  if (!server || !server->listening)
    return;
  pthread_mutex_lock(&the_displays->lock);
  scpi_server_process(*server, *table, nullptr);
  control_after_commands();
  the_displays->web->under_remote_control = scpi_lock_held();
  pthread_mutex_unlock(&the_displays->lock);
}
