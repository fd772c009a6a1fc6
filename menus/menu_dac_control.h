#pragma once

#include <cstdint>

#include "core/converter_inventory.h"
#include "menus/menu_page.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/multiselect.h"
#include "toolkit/widgets/number_box.h"

// One DAC's Nyquist zone and its waveform generator in the fabric: a sine (constant or swept,
// optionally BPSK-modulated, nine amplitude steps) and a noise generator (eight levels). The
// generator registers are rewritten after every change.
class menu_dac_control : public menu_page
{
 public:
  dac_inventory_entry* dac;  // not owned
  volatile uint32_t* noise_regs;
  double ramp_rate = 20.0;                         // MHz per second
  double min_frequency, max_frequency, frequency;  // MHz
  double modulation_rate = 100.0;                  // Mbps
  int32_t amplitude_step = 0;
  double limits_rate_mhz;  // the DAC rate the frequency boxes' limits were set for
  // Where the last layout's text ended, right and bottom, in the panel's coordinates.
  int text_right = 0, text_bottom = 0;

  select_one* nyquist_list;
  multiselect* waveform_list;
  select_one* frequency_mode_list;
  select_one* modulation_list;
  select_one* amplitude_list;
  select_one* noise_list;
  number_box* frequency_box;
  number_box* min_frequency_box;
  number_box* max_frequency_box;
  number_box* ramp_rate_box;
  number_box* modulation_rate_box;
  connection<multiselect, selection_changed_event, menu_dac_control, int, int>* list_connection;
  connection<number_box, double, menu_dac_control, int, int>* box_connection;

  // Maps the DAC's generator registers; a DAC that has them mapped already ends the program.
  menu_dac_control(dac_inventory_entry* entry, color background);
  ~menu_dac_control() override;

  int entry_index() const;
  // The frequency boxes' limits: the DAC's Nyquist zone at the DAC rate now.
  void set_frequency_limits();
  void apply_generator();
  void on_list_changed();
  // Whether a widget is shown with the current choices; hidden ones sit outside the display.
  bool shown(window* w) override;

  void draw() override;
};
