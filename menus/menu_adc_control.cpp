/*
 * Keeps three copies of one ADC's settings in step: the choices in four lists, the values stored
 * in the inventory entry, and what the converter reports. The constructor fills the lists from the
 * entry and then runs apply_adc_settings once, so making the page already writes to the converter.
 * Later a change in one of the lists runs the same pass, which writes the four choices, reads each
 * back into the entry and finally sets the lists from a fresh read. The entry also points back to
 * its page, which limits an ADC to one page at a time.
 */
#include "menus/menu_adc_control.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_numbering.h"
#include "audio/beep_sounds.h"
#include "menus/converter_menu_support.h"
#include "util/exit_status.h"

// Converters before generation 3 have no automatic calibration mode, so their list starts at
// "Mode 1".
static bool has_auto_calibration()
{
  return ip_type >= 2;
}

// Shared by the four lists. It doesn't look at which one changed, because apply_adc_settings
// writes the four settings together.
static bool on_adc_setting_changed(multiselect*, selection_changed_event, menu_adc_control* m, int,
                                   int* result)
{
  m->apply_adc_settings();
  m->request_redraw();
  *result = 0;
  return true;
}

static select_one* make_list(const char* title, const char* const* items, int count, int selected)
{
  select_one* list = new select_one(title, CONVERTER_MENU_PANEL_COLOR);
  // A stored value outside the list is moved to the nearest item. With no "Auto" item, a stored
  // calibration mode of 0 gives index -1, which becomes 0, "Mode 1".
  selected = std::clamp(selected, 0, count - 1);
  for (int i = 0; i < count; i++)
    list->add_item(items[i], i == selected, false);
  return list;
}

menu_adc_control::menu_adc_control(adc_inventory_entry* entry, color background_)
    : menu_page(adc_label_hw(entry->number), background_), adc(entry)
{
  // The pointer in the entry serves as the claim on the ADC, so it is tested before this page sets
  // it.
  if (adc->control_menu)
  {
    printf("Creating a menu_adc_control to control a ADC that already has menu.\n");
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  color c = adc_color_hw(adc->number);
  tab_column_color = half_brightness(c);
  tab_highlight_color = c;
  submenu_text_color = c;
  adc->control_menu = this;

  static const char* const zones[] = {"Zone 1", "Zone 2"};
  static const char* const dither[] = {"Disabled", "Enabled"};
  static const char* const modes[] = {"Auto", "Mode 1", "Mode 2"};
  static const char* const freeze[] = {"Operating", "Frozen"};
  bool with_auto = has_auto_calibration();
  nyquist_list = make_list("Nyquist", zones, 2, adc->nyquist_zone - 1);
  dither_list = make_list("Dither", dither, 2, adc->dither ? 1 : 0);
  // Without automatic calibration the item array is entered one place later, so the index is one
  // less than the mode. Mode 2 is index 2 in the three-item list and index 1 in the two-item one.
  // apply_adc_settings undoes the same shift.
  cal_mode_list = make_list("Cal Mode", with_auto ? modes : modes + 1, with_auto ? 3 : 2,
                            adc->calibration_mode - (with_auto ? 0 : 1));
  cal_freeze_list = make_list("Cal Freeze", freeze, 2, adc->cal_frozen ? 1 : 0);

  // One connection object serves the four lists, and so the destructor deletes it once.
  settings_connection =
      new connection<multiselect, selection_changed_event, menu_adc_control, int, int>(
          this, 0, on_adc_setting_changed);
  for (select_one* list : {nyquist_list, dither_list, cal_mode_list, cal_freeze_list})
  {
    connect(list, settings_connection);
    add(list, true);
  }
  apply_adc_settings();
}

menu_adc_control::~menu_adc_control()
{
  delete settings_connection;
  // Giving up the claim lets a later page be made for this ADC. The test leaves the pointer alone
  // if it names another page.
  if (adc->control_menu == this)
    adc->control_menu = nullptr;
}

static const char* enabled_text(bool on)
{
  return on ? "enabled" : "disabled";
}

static const char* frozen_text(bool frozen)
{
  return frozen ? "frozen" : "operating";
}

void menu_adc_control::apply_adc_settings()
{
  // The entry holds the hardware number, while messages use the label that goes with the software
  // number.
  const char* label = adc_label_sw(adc_hw_to_sw(adc->number));
  uint32_t tile = (uint32_t)adc->tile, block = (uint32_t)adc->block;
  // The driver's return codes say little; the values read back are what counts.

  uint32_t z = (uint32_t)nyquist_list->get_selected() + 1;
  XRFdc_SetNyquistZone(rfdc_instance, XRFDC_ADC_TILE, tile, block, z);
  // The variable starts with the stored zone, so a read that writes nothing counts as no change.
  // With zone 1 stored and 2 asked for, r stays 1, the failure is reported and the entry keeps 1.
  uint32_t r = (uint32_t)adc->nyquist_zone;
  XRFdc_GetNyquistZone(rfdc_instance, XRFDC_ADC_TILE, tile, block, &r);
  if (r != z)
  {
    printf("Nyquist zone change failed for %s. Was %d failed to change to %d now at %d.\n", label,
           adc->nyquist_zone, (int)z, (int)r);
    beep_direct_entry_rejected();
  }
  // This test is separate from the one above: that one compares with the request, this one with
  // the stored value. A successful change from 1 to 2 passes the first test quietly and is logged
  // and stored here.
  if ((int32_t)r != adc->nyquist_zone)
  {
    printf("Nyquist zone changed for %s from %d to %d.\n", label, adc->nyquist_zone, (int)r);
    adc->nyquist_zone = (int32_t)r;
  }

  bool want = dither_list->get_selected() == 1;
  XRFdc_SetDither(rfdc_instance, tile, block, want ? XRFDC_DITH_ENABLE : XRFDC_DITH_DISABLE);
  uint32_t d = adc->dither ? 1 : 0;
  XRFdc_GetDither(rfdc_instance, tile, block, &d);
  bool on = d == 1;
  if (on != want)
  {
    printf("Dither change failed for %s. Was %s failed to change to %s, now at %s.\n", label,
           enabled_text(adc->dither), enabled_text(want), enabled_text(on));
    beep_direct_entry_rejected();
  }
  if (on != adc->dither)
  {
    printf("Dither changed for %s from %s to %s.\n", label, enabled_text(adc->dither),
           enabled_text(on));
    adc->dither = on;
  }

  bool want_frozen = cal_freeze_list->get_selected() == 1;
  XRFdc_Cal_Freeze_Settings freeze{};
  XRFdc_GetCalFreeze(rfdc_instance, tile, block, &freeze);
  freeze.CalFrozen = want_frozen;
  // With the freeze pin disabled, the freeze follows FreezeCalibration, the request field.
  // CalFrozen is the status that is read back.
  freeze.DisableFreezePin = 1;
  freeze.FreezeCalibration = want_frozen;
  XRFdc_SetCalFreeze(rfdc_instance, tile, block, &freeze);
  // A short wait of 10 microseconds gives the converter time to act before its status is read.
  usleep(10);
  // The structure still holds the requested state. Putting the stored one back first keeps a read
  // that writes nothing from looking like a successful change.
  freeze.CalFrozen = adc->cal_frozen;
  XRFdc_GetCalFreeze(rfdc_instance, tile, block, &freeze);
  bool f = freeze.CalFrozen != 0;
  if (f != want_frozen)
  {
    printf("Calibration freeze change failed for %s. Was %s failed to change to %s now at %s.\n",
           label, frozen_text(adc->cal_frozen), frozen_text(want_frozen), frozen_text(f));
    beep_direct_entry_rejected();
  }
  if (f != adc->cal_frozen)
  {
    printf("Calibration freeze changed for %s from %s to %s.\n", label,
           frozen_text(adc->cal_frozen), frozen_text(want_frozen));
    adc->cal_frozen = f;
  }

  // Turns the list index back into a mode, the reverse of the constructor's shift: index 0 is mode
  // 0 with the "Auto" item and mode 1 without it.
  int offset = has_auto_calibration() ? 0 : 1;
  uint8_t m = (uint8_t)(cal_mode_list->get_selected() + offset);
  XRFdc_SetCalibrationMode(rfdc_instance, tile, block, m);
  uint8_t mode = adc->calibration_mode;
  XRFdc_GetCalibrationMode(rfdc_instance, tile, block, &mode);
  if (mode != m)
  {
    printf("Calibration mode change failed for %s. Was %d failed to change to %d now at %d.\n",
           label, adc->calibration_mode, m, mode);
    beep_direct_entry_rejected();
  }
  if (mode != adc->calibration_mode)
  {
    printf("Calibration mode changed for %s from %d to %d.\n", label, adc->calibration_mode, mode);
    adc->calibration_mode = mode;
  }

  // Show the state the converter really has.
  uint32_t zone = (uint32_t)adc->nyquist_zone, dither_mode = adc->dither ? 1 : 0;
  uint8_t cal_mode = adc->calibration_mode;
  XRFdc_Cal_Freeze_Settings now{};
  now.CalFrozen = adc->cal_frozen;
  // The settings are read again after the last write, so the lists reflect the state left by the
  // whole sequence. The variables start from the entry, which stands in if a read writes nothing.
  XRFdc_GetNyquistZone(rfdc_instance, XRFDC_ADC_TILE, tile, block, &zone);
  XRFdc_GetDither(rfdc_instance, tile, block, &dither_mode);
  XRFdc_GetCalFreeze(rfdc_instance, tile, block, &now);
  XRFdc_GetCalibrationMode(rfdc_instance, tile, block, &cal_mode);
  nyquist_list->set_selected((int)zone - 1);
  dither_list->set_selected(dither_mode == 1 ? 1 : 0);
  cal_freeze_list->set_selected(now.CalFrozen ? 1 : 0);
  cal_mode_list->set_selected((int)cal_mode - offset);
}

void menu_adc_control::draw()
{
  float s = display_scale();
  int u = (int)(13 * s);
  unit = u;
  float H = 1080 * s;
  int F = (int)(40 * s);
  int r = (int)(20 * s);
  int n = adc_hw_to_sw(adc->number);

  select_one* lists[] = {nyquist_list, dither_list, cal_mode_list, cal_freeze_list};
  int lw[4], lh[4];
  int widest = 0;
  // Adds up the stacked lists: a margin of two units on top, then the heights with a gap of two
  // units between neighbours and none after the last.
  int bottom = 2 * u;
  for (int k = 0; k < 4; k++)
  {
    // Each list gets about a quarter of the screen height. At scale 1 the unit is 13, so the
    // figure is (1080 - 117) / 4, cut to 240.
    lists[k]->layout(&lw[k], &lh[k], (int)((H - 9 * u) / 4), s);
    widest = std::max(widest, lw[k]);
    bottom += lh[k] + (k < 3 ? 2 * u : 0);
  }

  char lines[16][200];
  int count = 0;
  snprintf(lines[count++], 200, "%c%s%c is configured for Nyquist", TEXT_CURVE_COLOR_0 + n,
           adc_label_sw(n), TEXT_WHITE);
  nyquist_zone_text(lines[count++], 200, adc->nyquist_zone, adc_rate_mhz);
  if (board_is_zcu111)
  {
    int h = adc->number;
    // The balun goes by the hardware number, but the loop-back line below uses the software number
    // n. Mixing up the two would describe another input.
    snprintf(lines[count++], 200, "On the XM500, it has %s.",
             h <= 1   ? "a low-frequency balun"
             : h <= 3 ? "a high-frequency balun"
                      : "no balun");
    snprintf(lines[count++], 200, "Because of the XM500 configuration,");
    snprintf(lines[count++], 200, "when looped back it is usually");
    // The colour byte is the DAC's number plus 11, so both change together: n = 0 gives byte 18
    // and DAC 7, n = 5 gives byte 13 and DAC 2.
    snprintf(lines[count++], 200, "connected to %cDAC %d%c.", 18 - n, 7 - n, TEXT_WHITE);
    if (n > 3)
      snprintf(lines[count++], 200, "Looping it back requires DC Blocks.");
    snprintf(lines[count++], 200, "XM500 ADC/ADC connections are illustrated");
    snprintf(lines[count++], 200, "in the document \"XM500 Connections\"");
    snprintf(lines[count++], 200, "found in \"Documents\" on the main menu.");
  }
  set_font_size(F);
  int text_w = 0;
  for (int k = 0; k < count; k++)
    text_w = std::max(text_w, text_width(lines[k]));

  // The text height is a fixed allowance and doesn't follow count: 560 at scale 1, or 640 for the
  // inputs with the extra line about DC Blocks. Nine lines at a pitch of 50 take 450. Added lines
  // need a larger allowance.
  int T = n <= 3 ? 14 * F : 16 * F;
  clear(background);
  fill_rounded_rectangle(CONVERTER_MENU_PANEL_COLOR, u, u, widest + 2 * u + text_w,
                         std::min(std::max(T, bottom) + 2 * u, height - r), r);
  int y = 2 * u;
  for (int k = 0; k < 4; k++)
  {
    lists[k]->set_geometry(2 * u, y, lw[k], lh[k]);
    lists[k]->draw();
    y += lh[k] + 2 * u;
  }
  // The size is set again after the lists are drawn, so the text is drawn at the size it was
  // measured with.
  set_font_size(F);
  for (int k = 0; k < count; k++)
    draw_multicolored_text(lines[k], CONVERTER_TEXT_COLORS, widest + 6 * u, 4 * u + k * (5 * F / 4),
                           DRAW_TEXT_Y_TOP);
  needs_redraw = false;
  changed = true;
}
