// TRIGger (source and level) and ADC<n> (Nyquist zone, dither, calibration mode and freeze),
// through the Trigger Source and ADC Control menus.

#include <cmath>
#include <cstring>

#include "control/control_internal.h"
#include "core/trigger.h"
#include "menus/menu_adc_control.h"
#include "menus/menu_trigger_select.h"

namespace {

// A choice from a menu list: a quoted item text, or a mnemonic for the item of that position.
bool list_choice(scpi_call& call, multiselect* list, const char* const* mnemonics, int* item,
                 int mnemonic_offset = 0)
{
  // A quoted parameter is matched against the item texts, so it works with lists whose contents
  // differ from board to board; only unquoted words go through the mnemonic table.
  if (call.parameters[0].type == SCPI_DATA_STRING)
  {
    const char* name;
    if (!call.string(0, name))
      return false;
    for (int i = 0; i < list->item_count; i++)
      if (same_name(list->item_text[i], name))
      {
        *item = i;
        return true;
      }
    call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "no such item");
    return false;
  }
  int choice;
  if (!call.mnemonic(0, choice, mnemonics))
    return false;
  *item = choice - mnemonic_offset;
  // Tested after the offset is taken off. With an offset of 1, choice 0 becomes -1 and is refused
  // here, as is a position past the end of a shorter list.
  if (*item < 0 || *item >= list->item_count)
  {
    call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "not offered by this converter");
    return false;
  }
  return true;
}

// Answers with an item's text without the leading spaces that the list may use for layout. The
// item must be a valid position in the list, as it is not checked here.
void reply_item(scpi_call& call, multiselect* list, int item)
{
  const char* t = list->item_text[item];
  while (*t == ' ')
    t++;
  call.reply_string(t);
}

// ---- trigger ----

menu_trigger_select* trigger_menu(scpi_call& call)
{
  // The hook holds the address of the menu pointer, not the pointer itself, so it is read anew on
  // each call and may be null even when the hook is set.
  menu_trigger_select* t =
      the_control_hooks.trigger_menu ? *the_control_hooks.trigger_menu : nullptr;
  if (!t)
    call.error(SCPI_EXECUTION_ERROR, "no trigger menu");
  return t;
}

// Both words mean free running, so trigger_source_set needs only to know that one of them was
// sent, not which.
const char* const TRIGGER_MNEMONICS[] = {"FREE", "IMMediate", nullptr};

scpi_result trigger_source_set(scpi_call& call)
{
  menu_trigger_select* t = trigger_menu(call);
  if (!t)
    return SCPI_DONE;
  int item;
  // An unquoted word can only ask for free running; a real source has to be named in quotes, as
  // the list shows it.
  if (call.parameters[0].type == SCPI_DATA_CHARACTER)
  {
    int choice;
    if (!call.mnemonic(0, choice, TRIGGER_MNEMONICS))
      return SCPI_DONE;
    item = t->source_list->item_count - 1;  // "Free Run"
  }
  else if (!list_choice(call, t->source_list, nullptr, &item))
    return SCPI_DONE;
  t->source_list->set_selected(item);
  // The last item is stored as -1, the others as their position. With a trigger_list_count of 5,
  // items 0 to 3 stay as they are and item 4 becomes -1.
  trigger_source = item < trigger_list_count - 1 ? item : -1;
  t->request_redraw();
  return SCPI_DONE;
}

scpi_result trigger_source_query(scpi_call& call)
{
  // The reverse of the mapping in trigger_source_set: a negative trigger_source is shown as the
  // last item of the list.
  if (menu_trigger_select* t = trigger_menu(call))
    reply_item(call, t->source_list,
               trigger_source >= 0 ? trigger_source : t->source_list->item_count - 1);
  return SCPI_DONE;
}

// In ADC counts, or in volts when sent with V (full scale is 1 V by the "Volts" unit).
scpi_result trigger_level_set(scpi_call& call)
{
  menu_trigger_select* t = trigger_menu(call);
  const scpi_parameter& p = call.parameters[0];
  double v;
  if (!t)
    return SCPI_DONE;
  // The presence of a unit decides the scale: a bare 0.25 is a quarter of a count, while 0.25 V is
  // 16384 counts.
  if (p.type == SCPI_DATA_NUMBER && p.suffix[0])
  {
    // The upper limit is one count below half a volt, so that after scaling both ends match the
    // count range of -32768 to 32767.
    if (!call.number(0, v, SCPI_UNIT_V, -0.5, 32767 / 65536.0, 0))
      return SCPI_DONE;
    v *= 65536;
  }
  else if (!call.number(0, v, SCPI_UNIT_NONE, -32768, 32767, 0))
    return SCPI_DONE;
  trigger_level = v;
  t->request_redraw();
  return SCPI_DONE;
}

// The answer is in counts, also when the level was sent in volts.
scpi_result trigger_level_query(scpi_call& call)
{
  call.reply_double(trigger_level);
  return SCPI_DONE;
}

// ---- ADCs ----

const scpi_suffix_range ADC_RANGE[1] = {{1, 8}};

// Finds the menu of the ADC in the command's suffix, or reports an error and returns null, so
// callers only have to leave. The index is not checked here: it relies on the ADC_RANGE given at
// registration, which turns suffixes 1 to 8 into 0 to 7.
menu_adc_control* adc_menu(scpi_call& call)
{
  int k = call.suffix[0] - 1;
  menu_adc_control* m = the_control_hooks.adc_menus ? the_control_hooks.adc_menus[k] : nullptr;
  if (!m)
    call.error(SCPI_SUFFIX_OUT_OF_RANGE, "no such ADC on this board");
  return m;
}

// Second half of each ADC setting: the handler changes a list of the menu, then this has the menu
// apply its lists to the converter and draw itself again.
void apply(menu_adc_control* m)
{
  m->apply_adc_settings();
  m->request_redraw();
}

scpi_result adc_nyquist_set(scpi_call& call)
{
  menu_adc_control* m = adc_menu(call);
  int64_t zone;
  if (!m || !call.integer(0, zone, 1, 2, 1))
    return SCPI_DONE;
  // The list counts from 0, so zone 2 is item 1.
  m->nyquist_list->set_selected((int)zone - 1);
  apply(m);
  // Compares what the ADC's entry holds after the settings were applied with what was asked, so a
  // client learns when the change did not take effect.
  if (m->adc->nyquist_zone != zone)
    call.error(SCPI_HARDWARE_ERROR, "the converter did not take the zone");
  return SCPI_DONE;
}

scpi_result adc_nyquist_query(scpi_call& call)
{
  if (menu_adc_control* m = adc_menu(call))
    call.reply_integer(m->adc->nyquist_zone);
  return SCPI_DONE;
}

// An on/off list ("Disabled"/"Enabled", "Operating"/"Frozen") and what the converter has.
scpi_result adc_switch_set(scpi_call& call, select_one* menu_adc_control::*list,
                           bool adc_inventory_entry::*state)
{
  // The pointers to members pick which list is set and which flag is checked afterwards. The two
  // must belong to the same setting, or the check would report errors for settings that worked.
  menu_adc_control* m = adc_menu(call);
  bool on;
  if (!m || !call.boolean(0, on))
    return SCPI_DONE;
  (m->*list)->set_selected(on ? 1 : 0);
  apply(m);
  if (m->adc->*state != on)
    call.error(SCPI_HARDWARE_ERROR, "the converter did not take the setting");
  return SCPI_DONE;
}

// Pairs the dither list with the dither flag; adc_freeze_set does the same for the frozen
// calibration.
scpi_result adc_dither_set(scpi_call& c)
{
  return adc_switch_set(c, &menu_adc_control::dither_list, &adc_inventory_entry::dither);
}
scpi_result adc_freeze_set(scpi_call& c)
{
  return adc_switch_set(c, &menu_adc_control::cal_freeze_list, &adc_inventory_entry::cal_frozen);
}
scpi_result adc_dither_query(scpi_call& call)
{
  if (menu_adc_control* m = adc_menu(call))
    call.reply_boolean(m->adc->dither);
  return SCPI_DONE;
}
scpi_result adc_freeze_query(scpi_call& call)
{
  if (menu_adc_control* m = adc_menu(call))
    call.reply_boolean(m->adc->cal_frozen);
  return SCPI_DONE;
}

// The mode's number: AUTO 0, MODE1 1, MODE2 2 (older converters have no Auto).
const char* const CAL_MODES[] = {"AUTO", "MODE1", "MODE2", nullptr};

scpi_result adc_cal_mode_set(scpi_call& call)
{
  menu_adc_control* m = adc_menu(call);
  if (!m)
    return SCPI_DONE;
  // The list starts with "Auto" only where the converter has it.
  int offset = m->cal_mode_list->item_count == 3 ? 0 : 1;
  int item;
  if (!list_choice(call, m->cal_mode_list, CAL_MODES, &item, offset))
    return SCPI_DONE;
  m->cal_mode_list->set_selected(item);
  apply(m);
  // The offset is added back, since the converter's value is a mode number and not a list
  // position.
  if (m->adc->calibration_mode != item + offset)
    call.error(SCPI_HARDWARE_ERROR, "the converter did not take the mode");
  return SCPI_DONE;
}

scpi_result adc_cal_mode_query(scpi_call& call)
{
  // A mode number above 2 is answered as AUTO, so the table is not read past its end.
  if (menu_adc_control* m = adc_menu(call))
    call.reply_mnemonic(CAL_MODES[m->adc->calibration_mode <= 2 ? m->adc->calibration_mode : 0]);
  return SCPI_DONE;
}

scpi_result adc_name_query(scpi_call& call)
{
  if (menu_adc_control* m = adc_menu(call))
    call.reply_string(m->title);
  return SCPI_DONE;
}

}  // namespace

// The setting and query of each pair must carry the same suffix range, because adc_menu uses the
// suffix as an index.
void register_converters(scpi_table& t)
{
  add_setting(t, "TRIGger[:SEQuence]:SOURce", trigger_source_set);
  add_query(t, "TRIGger[:SEQuence]:SOURce?", trigger_source_query);
  add_setting(t, "TRIGger[:SEQuence]:LEVel", trigger_level_set);
  add_query(t, "TRIGger[:SEQuence]:LEVel?", trigger_level_query);

  // The last two arguments hand over the range table and its length, one entry for the single # in
  // the pattern.
  const scpi_suffix_range* A = ADC_RANGE;
  add_query(t, "ADC#:NAME?", adc_name_query, 0, 0, A, 1);
  add_setting(t, "ADC#:NYQuist", adc_nyquist_set, 1, 1, A, 1);
  add_query(t, "ADC#:NYQuist?", adc_nyquist_query, 0, 0, A, 1);
  add_setting(t, "ADC#:DITHer", adc_dither_set, 1, 1, A, 1);
  add_query(t, "ADC#:DITHer?", adc_dither_query, 0, 0, A, 1);
  add_setting(t, "ADC#:CALibration:MODE", adc_cal_mode_set, 1, 1, A, 1);
  add_query(t, "ADC#:CALibration:MODE?", adc_cal_mode_query, 0, 0, A, 1);
  add_setting(t, "ADC#:CALibration:FREeze", adc_freeze_set, 1, 1, A, 1);
  add_query(t, "ADC#:CALibration:FREeze?", adc_freeze_query, 0, 0, A, 1);
}
