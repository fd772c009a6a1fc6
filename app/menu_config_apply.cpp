// A new ADC rate within the current configuration: clocks, converter tiles, generator and ADC
// settings, and the graphs that showed a whole Nyquist zone.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app_config.h"
#include "core/converter_inventory.h"
#include "app/main_menu.h"
#include "app/menu_config.h"
#include "audio/beep_sounds.h"
#include "data/graph_config.h"
#include "toolkit/display.h"
#include "menus/menu_adc_control.h"
#include "menus/menu_dac_control.h"
#include "menus/menu_graph_select.h"

// Both bounds are exclusive: for an edge of 2000, 1998.5 is near and 1998 is not.
bool near_zone_edge(double x, double edge)
{
  return edge - 2 < x && x < edge + 2;
}

namespace {

// Takes adc_rate_mhz as the old rate, so it has to run before set_adc_sampling_rate. Going from
// 4000 to 5000, a graph over 0 to 2000 becomes 0 to 2500, one over 2000 to 4000 becomes 2500 to
// 5000, and one over 500 to 900 stays.
void adjust_graphs(menu* graph_setup, double f)
{
  double o = adc_rate_mhz;
  printf("Adjusting graphs for the new sampling rate, old fs=%fMHz, new fs=%fMHz\n", o, f);
  // Child 0 is the menu's action entry, not a graph, so the cast is valid only from 1 on. A null
  // menu ends the loop at once.
  for (int i = 1; graph_setup && i < graph_setup->child_count; i++)
  {
    graph_config& c = static_cast<menu_graph_select*>(graph_setup->child_at(i))->config;
    if (c.type == 0)
      continue;
    if (near_zone_edge(c.xmin, 0) && near_zone_edge(c.xmax, o / 2))
    {
      printf("Graph has xmin=%f, xmax=%f; full First Nyquist.  Changing to 0.0, %f.\n", c.xmin,
             c.xmax, f / 2);
      c.xmin = 0;
      c.xmax = f / 2;
    }
    else if (near_zone_edge(c.xmin, o / 2) && near_zone_edge(c.xmax, o))
    {
      printf("Graph has xmin=%f, xmax=%f; full Second Nyquist.  Changing to %f, %f.\n", c.xmin,
             c.xmax, f / 2, f);
      c.xmin = f / 2;
      c.xmax = f;
    }
    else
      printf("Graph has xmin=%f, xmax=%f.  Not changing.\n", c.xmin, c.xmax);
  }
}

void print_ip_status()
{
  XRFdc_IPStatus status{};
  uint32_t result = XRFdc_GetIPStatus(rfdc_instance, &status);
  printf("Results from XRFdc_GetIPStatus (Which has return value IPStatusReturn=%d):\n",
         (int)result);
  printf("   State is 0x%08X\n", (unsigned)status.State);
  for (int tile = 0; tile < 2; tile++)
    print_tile_status("DAC", tile, status.DACTileStatus[tile]);
  for (int tile = 0; tile < 4; tile++)
    print_tile_status("ADC", tile, status.ADCTileStatus[tile]);
}

}  // namespace

// Asks nothing itself: callers must have settled achievable_mhz and had it confirmed or checked
// against the limit. The order matters: clocks first, then the graphs while the old rate is still
// known, then the new rate, the tiles, and last the settings that go into them.
void menu_config::apply_rate()
{
  double f = achievable_mhz;
  if (f > current_config.spec_max_adc_sample_hz * 1e-6)
    printf("Out-of-spec frequency %.6f accepted by user.\n", f);
  beep_direct_entry_accepted();

  // Same arguments as in ask_clocks but without -check, so the program sets the clocks instead of
  // only reporting.
  int a = current_config.adc_multiplier, d = current_config.dac_multiplier;
  char numbers[200];
  if (a != 1 || d != 1)
    snprintf(numbers, sizeof numbers, " %f %d %d", f / a, a, d);
  else
    snprintf(numbers, sizeof numbers, " %.6f %.6f", f, f);
  std::string command = current_config.clock_config_command + numbers;

  printf("\n\n%s\n\n", std::string(83, '*').c_str());
  fflush(stdout);
  // Shown first because system() blocks until the clock program ends.
  get_display()->show_message_box("Configuring clocks", 40, 0xFFFF, 0x2945);
  int status = system(command.c_str());
  printf("Command \"%s\" returned %d\n", command.c_str(), status);

  adjust_graphs(graph_setup, f);
  fflush(stdout);

  usleep(10000);
  // The stored rate is in Hz, hence the factor 1e6.
  if (current_config_index >= 0 && the_app_config_set)
    set_adc_sampling_rate(the_app_config_set->configs[current_config_index], f * 1e6);
  build_x_axis_scales();
  // After an inexact rate was accepted, the box shows what the clocks make rather than what was
  // typed.
  requested_mhz = f;

  // Tile number -1 addresses all tiles of the type.
  if (XRFdc_StartUp(rfdc_instance, XRFDC_ADC_TILE, -1) != 0)
    printf("WARNING:  ADC tiles didn't fully reset.\n");
  if (XRFdc_StartUp(rfdc_instance, XRFDC_DAC_TILE, -1) != 0)
    printf("WARNING:  DAC tiles didn't fully reset.\n");
  fflush(stdout);

  // The menu arrays may hold null entries, which are passed over.
  for (menu_dac_control* m : dac_control_menus)
    if (m)
      m->apply_generator();
  for (menu_adc_control* m : adc_control_menus)
    if (m)
      m->apply_adc_settings();

  print_ip_status();
  fflush(stdout);
}
