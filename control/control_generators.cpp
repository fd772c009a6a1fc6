// [SOURce<n>] and OUTPut<n>: the signal generator of each DAC through its DAC Control menu.
// The output is the menu's "Waveforms" list: on plays the chosen function, off selects none.

#include <cmath>

#include "control/control_internal.h"
#include "core/app_config.h"
#include "menus/menu_dac_control.h"

namespace {

// Keeps the suffix within 1 to 8, which dac_menu and the array chosen rely on when they use it as
// an index.
const scpi_suffix_range DAC_RANGE[1] = {{1, 8}};

// The order must match FUNCTIONS below: function_set casts the position of a mnemonic straight to
// this type, and function_query uses it as an index.
enum function
{
  FUNCTION_SINE,
  FUNCTION_SWEEP,
  FUNCTION_BPSK,
  FUNCTION_NOISE,
};
const char* const FUNCTIONS[] = {"SINusoid", "SWEep", "BPSK", "NOISe", nullptr};
// What OUTPut ON plays, by software number, while the output is off.
function chosen[8] = {};

// Items of the menu's lists.
constexpr int WAVEFORM_SINE = 0, WAVEFORM_NOISE = 1;
// Positions in the menu's frequency mode and modulation lists. They must follow the order in which
// the menu fills those lists.
constexpr int MODE_CONSTANT = 0, MODE_SWEEP = 1;
constexpr int MODULATION_NONE = 0, MODULATION_BPSK = 1;

// Returns the menu of the DAC in the suffix, or null after reporting the error, so that handlers
// can just return.
menu_dac_control* dac_menu(scpi_call& call)
{
  int k = call.suffix[0] - 1;
  menu_dac_control* m = the_control_hooks.dac_menus ? the_control_hooks.dac_menus[k] : nullptr;
  if (!m)
    call.error(SCPI_SUFFIX_OUT_OF_RANGE, "no such DAC on this board");
  return m;
}

// The output counts as on when either the sine or the noise is selected, also when both were
// switched on in the menu.
bool output_on(menu_dac_control* m)
{
  return m->waveform_list->item_selected[WAVEFORM_SINE] ||
         m->waveform_list->item_selected[WAVEFORM_NOISE];
}

// The lists as the menu would take them, then the registers.
void apply_lists(menu_dac_control* m)
{
  m->waveform_list->mark_changed();
  m->on_list_changed();
}

// Sets the menu's lists for a function. With on false both waveforms are deselected, but the mode
// and modulation are still set, so the function is ready when the output is switched on.
void play(menu_dac_control* m, function f, bool on)
{
  // Noise uses neither list, so the sine's sweep and modulation choices are left as they were.
  if (f != FUNCTION_NOISE)
  {
    m->frequency_mode_list->set_selected(f == FUNCTION_SWEEP ? MODE_SWEEP : MODE_CONSTANT);
    m->modulation_list->set_selected(f == FUNCTION_BPSK ? MODULATION_BPSK : MODULATION_NONE);
  }
  // Exactly one waveform is selected when on, so a sine and noise pair made in the menu ends here.
  m->waveform_list->item_selected[WAVEFORM_SINE] = on && f != FUNCTION_NOISE;
  m->waveform_list->item_selected[WAVEFORM_NOISE] = on && f == FUNCTION_NOISE;
  apply_lists(m);
}

// Works out the function from the lists, so changes made by touch are seen as well. With the
// output off the lists name no waveform, and the remembered choice is returned.
function playing(menu_dac_control* m, int k)
{
  if (!output_on(m))
    return chosen[k];
  // Reached only with the output on, so no sine means noise. With both selected, the answer is one
  // of the sine's functions.
  if (!m->waveform_list->item_selected[WAVEFORM_SINE])
    return FUNCTION_NOISE;
  // Sweep is tested before BPSK, so a swept sine with modulation is reported as a sweep.
  if (m->frequency_mode_list->get_selected() == MODE_SWEEP)
    return FUNCTION_SWEEP;
  if (m->modulation_list->get_selected() == MODULATION_BPSK)
    return FUNCTION_BPSK;
  return FUNCTION_SINE;
}

scpi_result output_set(scpi_call& call)
{
  menu_dac_control* m = dac_menu(call);
  bool on;
  if (!m || !call.boolean(0, on))
    return SCPI_DONE;
  int k = call.suffix[0] - 1;
  // Nothing is done when the state is already right. Sending ON again therefore does not disturb a
  // sine and noise pair set in the menu.
  if (on != output_on(m))
  {
    // Remembered before play clears the waveforms, since afterwards playing could no longer tell
    // what was on. A later ON then brings back the same function.
    if (!on)
      chosen[k] = playing(m, k);
    play(m, chosen[k], on);
  }
  return SCPI_DONE;
}

scpi_result output_query(scpi_call& call)
{
  if (menu_dac_control* m = dac_menu(call))
    call.reply_boolean(output_on(m));
  return SCPI_DONE;
}

scpi_result function_set(scpi_call& call)
{
  menu_dac_control* m = dac_menu(call);
  int f;
  if (!m || !call.mnemonic(0, f, FUNCTIONS))
    return SCPI_DONE;
  // Recorded also while the output is off; this is the function that output_set will start.
  chosen[call.suffix[0] - 1] = (function)f;
  // output_on is evaluated before play changes the lists, so choosing a function neither starts a
  // silent output nor stops a running one.
  play(m, (function)f, output_on(m));
  return SCPI_DONE;
}

scpi_result function_query(scpi_call& call)
{
  if (menu_dac_control* m = dac_menu(call))
    call.reply_mnemonic(FUNCTIONS[playing(m, call.suffix[0] - 1)]);
  return SCPI_DONE;
}

// A frequency of the generator, in Hz, within the DAC's Nyquist zone as its box takes it.
scpi_result frequency_set(scpi_call& call, double menu_dac_control::*field,
                          number_box* menu_dac_control::*box)
{
  menu_dac_control* m = dac_menu(call);
  double hz;
  // The field is in MHz and the command in Hz, hence the factor. This wide range only catches
  // gross errors; the box below makes the real check.
  if (!m || !call.number(0, hz, SCPI_UNIT_HZ, 0, dac_rate_mhz * 1e6, m->*field * 1e6))
    return SCPI_DONE;
  // Asks the box belonging to the field, in MHz, so a command obeys the same limits as an entry in
  // the menu: 1.5e9 Hz is checked as 1500.
  if (!(m->*box)->in_range(hz / 1e6))
  {
    call.error(SCPI_DATA_OUT_OF_RANGE, "outside the DAC's Nyquist zone");
    return SCPI_DONE;
  }
  m->*field = hz / 1e6;
  // Frequencies are in no list, so the generator is set directly and not through apply_lists.
  m->apply_generator();
  m->request_redraw();
  return SCPI_DONE;
}

// Answers any field kept in millions of the base unit. The sweep and modulation rate queries use
// it too, because MHz/s and Mbps need the same factor.
scpi_result frequency_query(scpi_call& call, double menu_dac_control::*field)
{
  if (menu_dac_control* m = dac_menu(call))
    call.reply_double(m->*field * 1e6);
  return SCPI_DONE;
}

// This and the next two setters each pass a field with its own box; a mismatched pair would check
// a value against the wrong limits.
scpi_result cw_set(scpi_call& c)
{
  return frequency_set(c, &menu_dac_control::frequency, &menu_dac_control::frequency_box);
}
scpi_result start_set(scpi_call& c)
{
  return frequency_set(c, &menu_dac_control::min_frequency, &menu_dac_control::min_frequency_box);
}
scpi_result stop_set(scpi_call& c)
{
  return frequency_set(c, &menu_dac_control::max_frequency, &menu_dac_control::max_frequency_box);
}
scpi_result cw_query(scpi_call& c)
{
  return frequency_query(c, &menu_dac_control::frequency);
}
scpi_result start_query(scpi_call& c)
{
  return frequency_query(c, &menu_dac_control::min_frequency);
}
scpi_result stop_query(scpi_call& c)
{
  return frequency_query(c, &menu_dac_control::max_frequency);
}

// Rates the menu keeps in MHz/s and Mbps, here in Hz/s and bit/s; what the generator makes of
// them (its steps) is what a query answers.
scpi_result rate_set(scpi_call& call, double menu_dac_control::*field,
                     number_box* menu_dac_control::*box, double min, double max)
{
  menu_dac_control* m = dac_menu(call);
  double v;
  if (!m || !call.number(0, v, SCPI_UNIT_HZ, min, max, m->*field * 1e6))
    return SCPI_DONE;
  // The limits passed in are only a first check; the box has the last word, as for the
  // frequencies.
  if (!(m->*box)->in_range(v / 1e6))
  {
    call.error(SCPI_DATA_OUT_OF_RANGE);
    return SCPI_DONE;
  }
  // The field first takes the requested value. apply_generator can then replace it with the rate
  // its steps really give.
  m->*field = v / 1e6;
  m->apply_generator();
  m->request_redraw();
  return SCPI_DONE;
}

scpi_result sweep_rate_set(scpi_call& c)
{
  return rate_set(c, &menu_dac_control::ramp_rate, &menu_dac_control::ramp_rate_box, 0, 100.01e6);
}
scpi_result sweep_rate_query(scpi_call& c)
{
  return frequency_query(c, &menu_dac_control::ramp_rate);
}
scpi_result modulation_rate_set(scpi_call& c)
{
  return rate_set(c, &menu_dac_control::modulation_rate, &menu_dac_control::modulation_rate_box,
                  1e3, 200.01e6);
}
scpi_result modulation_rate_query(scpi_call& c)
{
  return frequency_query(c, &menu_dac_control::modulation_rate);
}

// The sine's level in dBFS: 0 down to -48 in steps of 6 dB (a level between steps takes the
// nearest).
scpi_result power_set(scpi_call& call)
{
  menu_dac_control* m = dac_menu(call);
  double db;
  if (!m || !call.number(0, db, SCPI_UNIT_DBFS, -48, 0, 0))
    return SCPI_DONE;
  // The list position is the level divided by -6, rounded: -20 dBFS gives 3.33, so item 3, which
  // is -18. A level halfway goes to the lower one: -9 gives 1.5, so item 2, which is -12. The
  // range check keeps the result within 0 to 8.
  int step = (int)std::lround(-db / 6);
  // An item greyed in the menu is refused here as well, and the old level stays.
  if (m->amplitude_list->item_disabled[step])
  {
    call.error(SCPI_SETTINGS_CONFLICT, "not with noise on as well");
    return SCPI_DONE;
  }
  m->amplitude_list->set_selected(step);
  apply_lists(m);
  return SCPI_DONE;
}

scpi_result power_query(scpi_call& call)
{
  // Item 0 times -6.0 is negative zero; adding 0.0 turns it into plain zero, so the reply carries
  // no minus sign.
  if (menu_dac_control* m = dac_menu(call))
    call.reply_double(m->amplitude_list->get_selected() * -6.0 + 0.0);
  return SCPI_DONE;
}

// The noise level in dBFS: +3 ("Max Amp"), then -11 down to -47 in steps of 6 dB.
double noise_level_of(int item)
{
  // Item 0 stands apart from the even steps, which begin at item 1: item 1 is -11, item 2 is -17
  // and item 7 is -47.
  return item == 0 ? 3 : -11 - 6.0 * (item - 1);
}

scpi_result noise_level_set(scpi_call& call)
{
  menu_dac_control* m = dac_menu(call);
  double db;
  if (!m || !call.number(0, db, SCPI_UNIT_DBFS, -47, 3, 3))
    return SCPI_DONE;
  // Searches for the nearest level instead of computing it, because the first gap is 14 dB and the
  // others are 6. The strict comparison gives ties to the earlier, louder item: -14 lies 3 dB from
  // both -11 and -17 and takes -11.
  int best = 0;
  for (int i = 1; i < m->noise_list->item_count; i++)
    if (std::fabs(noise_level_of(i) - db) < std::fabs(noise_level_of(best) - db))
      best = i;
  // The nearest item is refused if greyed; no other level is put in its place.
  if (m->noise_list->item_disabled[best])
  {
    call.error(SCPI_SETTINGS_CONFLICT, "not with the sine on as well");
    return SCPI_DONE;
  }
  m->noise_list->set_selected(best);
  apply_lists(m);
  return SCPI_DONE;
}

scpi_result noise_level_query(scpi_call& call)
{
  if (menu_dac_control* m = dac_menu(call))
    call.reply_double(noise_level_of(m->noise_list->get_selected()));
  return SCPI_DONE;
}

scpi_result nyquist_set(scpi_call& call)
{
  menu_dac_control* m = dac_menu(call);
  int64_t zone;
  if (!m || !call.integer(0, zone, 1, 2, 1))
    return SCPI_DONE;
  m->nyquist_list->set_selected((int)zone - 1);
  apply_lists(m);
  // Read back after the lists were applied, so a zone that did not take effect is reported and not
  // silently accepted.
  if (m->dac->nyquist_zone != zone)
    call.error(SCPI_HARDWARE_ERROR, "the converter did not take the zone");
  return SCPI_DONE;
}

scpi_result nyquist_query(scpi_call& call)
{
  if (menu_dac_control* m = dac_menu(call))
    call.reply_integer(m->dac->nyquist_zone);
  return SCPI_DONE;
}

scpi_result name_query(scpi_call& call)
{
  if (menu_dac_control* m = dac_menu(call))
    call.reply_string(m->title);
  return SCPI_DONE;
}

}  // namespace

// Every pattern here has one suffix and gets DAC_RANGE, since all handlers pass through dac_menu.
// The FREQuency forms differ only in the field they set.
void register_generators(scpi_table& t)
{
  const scpi_suffix_range* D = DAC_RANGE;
  add_setting(t, "OUTPut#[:STATe]", output_set, 1, 1, D, 1);
  add_query(t, "OUTPut#[:STATe]?", output_query, 0, 0, D, 1);
  add_query(t, "[:SOURce#]:NAME?", name_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:FUNCtion[:SHAPe]", function_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:FUNCtion[:SHAPe]?", function_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:FREQuency[:CW]", cw_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:FREQuency[:CW]?", cw_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:FREQuency:STARt", start_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:FREQuency:STARt?", start_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:FREQuency:STOP", stop_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:FREQuency:STOP?", stop_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:SWEep:RATE", sweep_rate_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:SWEep:RATE?", sweep_rate_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:POWer[:LEVel][:IMMediate][:AMPLitude]", power_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:POWer[:LEVel][:IMMediate][:AMPLitude]?", power_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:MODulation:RATE", modulation_rate_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:MODulation:RATE?", modulation_rate_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:NOISe:LEVel", noise_level_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:NOISe:LEVel?", noise_level_query, 0, 0, D, 1);
  add_setting(t, "[:SOURce#]:NYQuist", nyquist_set, 1, 1, D, 1);
  add_query(t, "[:SOURce#]:NYQuist?", nyquist_query, 0, 0, D, 1);
}
