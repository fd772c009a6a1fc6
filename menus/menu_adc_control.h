#pragma once

#include "core/converter_inventory.h"
#include "menus/menu_page.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/multiselect.h"

// One ADC's Nyquist zone, dither, calibration mode and calibration freeze. Every change goes to
// the converter driver and is read back; what the converter did not take is reported and the
// lists show the state the converter really has.
class menu_adc_control : public menu_page
{
 public:
  adc_inventory_entry* adc;  // not owned
  select_one* nyquist_list;
  select_one* dither_list;
  select_one* cal_mode_list;
  select_one* cal_freeze_list;
  connection<multiselect, selection_changed_event, menu_adc_control, int, int>* settings_connection;

  // Exits with status 20 when the ADC already has its menu.
  menu_adc_control(adc_inventory_entry* entry, color background);
  ~menu_adc_control() override;

  void apply_adc_settings();

  void draw() override;
};
