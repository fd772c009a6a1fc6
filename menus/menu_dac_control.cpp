/*
 * Builds the control page of one DAC and turns its lists and number boxes into register words for
 * the sine and noise generators. The constructor maps the registers, creates the widgets from the
 * DAC's current Nyquist zone and ends with a first apply_generator. After that a list change
 * passes through on_list_changed and a box change goes straight to apply_generator, which sets and
 * reads back the zone, rounds the rates to what the registers can hold and stores the rounded
 * values in the fields the boxes show. The current choices decide which widgets draw places on the
 * panel; the others are parked outside the display.
 */
#include "menus/menu_dac_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/fpga_addresses.h"
#include "core/generator_words.h"
#include "core/hwalloc.h"
#include "toolkit/display.h"
#include "audio/beep_sounds.h"
#include "menus/converter_menu_support.h"
#include "util/exit_status.h"

namespace {

// The factor leads from the unit the field is kept in, the one with factor 1, to the unit
// displayed: 1500 MHz reads 1500000 kHz or 1.5 GHz, and a ramp of 20 MHz/s reads 1200 MHz/min.
const axis_scale frequency_units[] = {
    {0, "kHz", 1000, false}, {0, "MHz", 1, true}, {0, "GHz", 0.001, false}};
const axis_scale ramp_units[] = {
    {0, "kHz/s", 1000, false}, {0, "MHz/min", 60, false}, {0, "MHz/s", 1, true}};
const axis_scale modulation_units[] = {{0, "kbps", 1000, false}, {0, "Mbps", 1, true}};

constexpr int SINE_ITEM = 0;
constexpr int NOISE_ITEM = 1;
constexpr double TWO_TO_32 = 4294967296.0;

bool list_changed(multiselect*, selection_changed_event, menu_dac_control* m, int, int* result)
{
  m->on_list_changed();
  *result = 0;
  return true;
}

// A box changes neither the waveforms nor their levels, so the level rules of on_list_changed are
// not needed here. The new number is not taken from the argument: apply_generator reads the field
// whose address the box was given.
bool box_changed(number_box*, double, menu_dac_control* m, int, int* result)
{
  m->apply_generator();
  *result = 0;
  return true;
}

number_box* make_box(const char* title, double* value, const axis_scale* units, int count,
                     double minimum, double maximum)
{
  return new number_box(title, value, units, count, 0, 35, 20, minimum, maximum, 20, 0xFFFF,
                        CONVERTER_MENU_PANEL_COLOR);
}

}  // namespace

menu_dac_control::menu_dac_control(dac_inventory_entry* entry, color background_)
    : menu_page(entry->label, background_), dac(entry)
{
  noise_regs = hwalloc_block(DAC_NOISE_ADDRESS, DAC_NOISE_LENGTH);
  // A mapped address means that another menu already drives this generator, and two menus would
  // overwrite each other's words. The destructor leaves generator_regs set, so a DAC gets one menu
  // per run of the program.
  if (dac->generator_regs)
  {
    printf(
        "Creating a menu_dac_control to control a DAC that already has a hardware address "
        "allocated.\n");
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  dac->generator_regs = hwalloc_block(dac->generator_address, SIGNAL_GENERATOR_LENGTH);

  bool zone1 = dac->nyquist_zone == 1;
  min_frequency = zone1 ? 100 : 2100;
  max_frequency = zone1 ? 1900 : 3800;
  frequency = zone1 ? 1000 : 3000;
  tab_column_color = half_brightness(dac->color);
  tab_highlight_color = dac->color;
  submenu_text_color = dac->color;

  nyquist_list = new select_one("Nyquist", CONVERTER_MENU_PANEL_COLOR);
  nyquist_list->add_item("Zone 1", zone1, false);
  nyquist_list->add_item("Zone 2", !zone1, false);
  waveform_list = new multiselect("Waveforms", -1, CONVERTER_MENU_PANEL_COLOR);
  waveform_list->add_item("Sine", false, false);
  waveform_list->add_item("White Noise", false, false);
  frequency_mode_list = new select_one("Frequency", CONVERTER_MENU_PANEL_COLOR);
  frequency_mode_list->add_item("Constant", true, false);
  frequency_mode_list->add_item("Sweep", false, false);
  modulation_list = new select_one("Modulation", CONVERTER_MENU_PANEL_COLOR);
  modulation_list->add_item("None", true, false);
  modulation_list->add_item("BPSK", false, false);
  amplitude_list = new select_one("Sine Amplitude", CONVERTER_MENU_PANEL_COLOR);
  static const char* const amplitudes[] = {"  0 dBFS", " -6 dBFS", "-12 dBFS",
                                           "-18 dBFS", "-24 dBFS", "-30 dBFS",
                                           "-36 dBFS", "-42 dBFS", "-48 dBFS"};
  for (int i = 0; i < 9; i++)
    amplitude_list->add_item(amplitudes[i], i == 0, false);
  noise_list = new select_one("Noise Level", CONVERTER_MENU_PANEL_COLOR);
  static const char* const levels[] = {
      " +3 dBFS Max Amp",  "-11 dBFS Gaussian", "-17 dBFS Gaussian", "-23 dBFS Gaussian",
      "-29 dBFS Gaussian", "-35 dBFS Gaussian", "-41 dBFS Gaussian", "-47 dBFS Gaussian"};
  for (int i = 0; i < 8; i++)
    noise_list->add_item(levels[i], i == 0, false);

  double fs = dac_rate_mhz;
  // Kept so that apply_generator can tell when the sampling rate has changed since the boxes got
  // their limits. At 4915.2 MHz zone 1 spans 0 to 2457.6 MHz and zone 2 spans 2457.6 to 4915.2
  // MHz.
  limits_rate_mhz = fs;
  double low = zone1 ? 0 : fs / 2, high = zone1 ? fs / 2 : fs;
  frequency_box = make_box("Frequency", &frequency, frequency_units, 3, low, high);
  min_frequency_box = make_box("Min Frequency", &min_frequency, frequency_units, 3, low, high);
  max_frequency_box = make_box("Max Frequency", &max_frequency, frequency_units, 3, low, high);
  ramp_rate_box = make_box("Ramp Rate", &ramp_rate, ramp_units, 3, 0, 100.01);
  modulation_rate_box =
      make_box("Modulation Rate", &modulation_rate, modulation_units, 2, 0.001, 200.01);

  list_connection =
      new connection<multiselect, selection_changed_event, menu_dac_control, int, int>(
          this, 0, list_changed);
  box_connection =
      new connection<number_box, double, menu_dac_control, int, int>(this, 0, box_changed);
  for (multiselect* l :
       {(multiselect*)nyquist_list, waveform_list, (multiselect*)frequency_mode_list,
        (multiselect*)modulation_list, (multiselect*)amplitude_list, (multiselect*)noise_list})
  {
    connect(l, list_connection);
    add(l, true);
  }
  for (number_box* b :
       {frequency_box, min_frequency_box, max_frequency_box, ramp_rate_box, modulation_rate_box})
  {
    connect(b, box_connection);
    add(b, true);
  }
  // Has to come after all widgets exist, because it reads the lists and redraws the boxes. No
  // waveform is selected yet, so the first words written are silence.
  apply_generator();
}

menu_dac_control::~menu_dac_control()
{
  delete list_connection;
  delete box_connection;
}

// Found by pointer subtraction, so dac must point into dac_inventory itself and not at a copy. The
// index picks the noise register, the text colour and the wiring hints in draw.
int menu_dac_control::entry_index() const
{
  return (int)(dac - dac_inventory);
}

// The level rules run before apply_generator so that the registers receive the lowered levels.
// Once one waveform is switched off, the loud entries can be chosen again, but a lowered selection
// is not raised back.
void menu_dac_control::on_list_changed()
{
  bool both = waveform_list->item_selected[SINE_ITEM] && waveform_list->item_selected[NOISE_ITEM];
  if (both)
  {
    // Together they would pass full scale: the sine drops to -6 dBFS, the noise to -17 dBFS.
    if (amplitude_list->get_selected() == 0)
      amplitude_list->set_selected(1);
    if (noise_list->get_selected() <= 1)
      noise_list->set_selected(2);
  }
  amplitude_list->item_disabled[0] = both;
  noise_list->item_disabled[0] = both;
  noise_list->item_disabled[1] = both;
  amplitude_list->mark_changed();
  noise_list->mark_changed();
  amplitude_list->request_redraw();
  noise_list->request_redraw();
  apply_generator();
  request_redraw();
}

// Clamps the fields as well as the boxes, because the registers are computed from the fields. In
// zone 1, when the rate falls from 4915.2 to 3932.16 MHz, the upper limit becomes 1966.08: a
// frequency of 2200 moves there and one of 1000 stays.
void menu_dac_control::set_frequency_limits()
{
  double fs = dac_rate_mhz;
  limits_rate_mhz = fs;
  double low = dac->nyquist_zone == 1 ? 0 : fs / 2, high = dac->nyquist_zone == 1 ? fs / 2 : fs;
  for (number_box* b : {frequency_box, min_frequency_box, max_frequency_box})
  {
    b->minimum = low;
    b->maximum = high;
    b->request_redraw();
  }
  for (double* f : {&frequency, &min_frequency, &max_frequency})
    *f = std::clamp(*f, low, high);
}

// The order matters: a zone change moves the frequencies, so it is settled before any word is
// computed. Rates are rounded and stored back before the registers are written, so a second call
// without a new choice computes the same words.
void menu_dac_control::apply_generator()
{
  double fs = dac_rate_mhz;
  double fs_khz = dac_rate_khz;
  int K = current_config.dac_points_per_clock;
  volatile uint32_t* regs = dac->generator_regs;
  uint32_t type = XRFDC_DAC_TILE, tile = (uint32_t)dac->tile, block = (uint32_t)dac->block;

  // After a sampling-rate change the zone has other edges; a frequency past them is moved onto
  // the nearer one, so the mirror below and the registers work from the new rate.
  if (limits_rate_mhz != fs)
    set_frequency_limits();

  uint32_t z = (uint32_t)nyquist_list->get_selected() + 1;
  XRFdc_SetNyquistZone(rfdc_instance, type, tile, block, z);
  // Preset to the old zone, so a read that leaves r alone counts as no change. Success is judged
  // by the zone read back, not by a return code.
  uint32_t r = (uint32_t)dac->nyquist_zone;
  XRFdc_GetNyquistZone(rfdc_instance, type, tile, block, &r);
  if ((int32_t)r != dac->nyquist_zone)
  {
    if (r == z)
    {
      printf("Nyquist zone changed for %s from %d to %d.\n", dac->label, dac->nyquist_zone, (int)z);
      dac->nyquist_zone = (int32_t)z;
      // Mirroring keeps the tone the generator itself makes: at 4915.2 MHz, 1000 MHz in zone 1
      // becomes 3915.2 MHz in zone 2. It must precede set_frequency_limits, whose clamp would
      // otherwise push all three values onto the edge the zones share. The sweep limits come out
      // reversed, 100 and 1900 as 4815.2 and 3015.2.
      frequency = fs - frequency;
      min_frequency = fs - min_frequency;
      max_frequency = fs - max_frequency;
      set_frequency_limits();
    }
    else
    {
      printf("Nyquist zone change failed for %s. Was %d failed to change to %d.\n", dac->label,
             dac->nyquist_zone, (int)z);
      beep_direct_entry_rejected();
    }
  }
  else if (r != z)
  {
    printf("Nyquist zone change failed for %s. Was %d failed to change to %d.\n", dac->label,
           dac->nyquist_zone, (int)z);
    beep_direct_entry_rejected();
  }
  // The list shows the zone the DAC is in.
  nyquist_list->set_selected(dac->nyquist_zone - 1);

  bool sine = waveform_list->item_selected[SINE_ITEM];
  bool noise = waveform_list->item_selected[NOISE_ITEM];
  bool sweep = frequency_mode_list->get_selected() == 1;
  bool bpsk = modulation_list->get_selected() == 1;
  int a = amplitude_list->get_selected();
  int k = noise_list->get_selected();
  amplitude_step = a;
  // The two boxes are edited independently and a zone change reverses them, so the pair is put in
  // order when a sweep is about to be written.
  if (sine && sweep && min_frequency > max_frequency)
    std::swap(min_frequency, max_frequency);

  int i = entry_index();
  // One word per DAC, 0 for no noise. Row 0 has a word of its own and the Gaussian rows count up
  // from the next one: row 3, -23 dBFS, gives 0x80000002.
  noise_regs[i] = !noise ? 0u : k == 0 ? 0xC0000000u : 0x80000000u + (uint32_t)(k - 1);

  // The generator works below half the rate, and in zone 2 the wanted output is the image of its
  // tone: 3000 MHz at a rate of 4915.2 is generated as 1915.2. This also makes f_min the larger
  // end of a sweep.
  bool zone2 = dac->nyquist_zone == 2;
  double f_min = zone2 ? fs - min_frequency : min_frequency;
  double f_max = zone2 ? fs - max_frequency : max_frequency;
  double f = zone2 ? fs - frequency : frequency;

  // A bit lasts N + 1 groups of K samples, at least one group. At 4915.2 MHz with K = 16, 100 Mbps
  // would need 3.07 groups; 3 are used, N is 2 and the box then shows 102.4 Mbps.
  double N = std::max(0.0, floor(fs / modulation_rate / K + 0.5) - 1);
  modulation_rate = fs / K / (N + 1);

  // The ramp is a whole number of register steps, each about 0.683 MHz/s at a rate of 4915.2 MHz.
  // A ramp of 20 MHz/s is 29.26 steps, becomes 29 and is shown as about 19.82. Zero steps are
  // raised to one, so a ramp of 0 turns into the slowest sweep.
  double P = floor(ramp_rate * TWO_TO_32 / fs / fs / 121.5 + 0.5);
  double Q = P > 0 ? P : 1;
  ramp_rate = Q * fs * fs * 121.5 / TWO_TO_32;

  if (sine)
  {
    if (sweep)
    {
      regs[0] = generator_word(Q);
      uint32_t S = generator_word(floor(f_min * TWO_TO_32 / fs + 0.5));
      uint32_t E = generator_word(floor(f_max * TWO_TO_32 / fs + 0.5));
      // Register 1 takes the lower end and register 2 the upper. In zone 2 a sweep from 3000 to
      // 3800 MHz at a rate of 4915.2 is mirrored to 1915.2 and 1115.2, so the words change places.
      regs[1] = zone2 ? E : S;
      regs[2] = zone2 ? S : E;
      regs[6] = 0;
    }
    else
      constant_tone_words(f, fs_khz, regs);
    regs[3] = bpsk ? generator_word(N) : 0;
    regs[4] = bpsk ? 0x80002001u : 0;
    regs[5] = (uint32_t)a;
  }
  else
    silent_generator_words(regs);
  for (number_box* b :
       {frequency_box, min_frequency_box, max_frequency_box, ramp_rate_box, modulation_rate_box})
    b->request_redraw();
}

// The constant frequency box and the three sweep boxes exclude each other, so at most four of the
// five boxes show at once; draw divides the height by four accordingly. A widget not named here
// counts as hidden.
bool menu_dac_control::shown(window* w)
{
  bool sine = waveform_list->item_selected[SINE_ITEM];
  bool noise = waveform_list->item_selected[NOISE_ITEM];
  bool sweep = frequency_mode_list->get_selected() == 1;
  bool bpsk = modulation_list->get_selected() == 1;
  if (w == nyquist_list || w == waveform_list)
    return true;
  if (w == frequency_mode_list || w == modulation_list || w == amplitude_list)
    return sine;
  if (w == min_frequency_box || w == max_frequency_box || w == ramp_rate_box)
    return sine && sweep;
  if (w == frequency_box)
    return sine && !sweep;
  if (w == modulation_rate_box)
    return sine && bpsk;
  if (w == noise_list)
    return noise;
  return false;
}

void menu_dac_control::draw()
{
  float s = display_scale();
  int u = (int)(13 * s);
  unit = u;
  float H = 1080 * s;
  display* d = get_display();
  int outside = d->width + 100;

  // First column: the lists that choose what the generator makes.
  multiselect* first[] = {nyquist_list, waveform_list, frequency_mode_list, modulation_list};
  int y = 2 * u;
  int widest = 0;
  int first_bottom = 0;
  for (multiselect* l : first)
  {
    int w, h;
    l->layout(&w, &h, (int)((H - 7 * u) / 3), s);
    if (!shown(l))
    {
      l->set_geometry(outside, 0, w, h);
      continue;
    }
    if (l != nyquist_list)
      widest = std::max(widest, w);
    l->set_geometry(2 * u, y, w, h);
    first_bottom = y + h;
    y += h + 2 * u;
  }

  // Second column: the numbers of the shown waveform.
  int box_x = 2 * u + widest + 4 * u;
  int box_widest = 0;
  int box_bottom = 0;
  y = 2 * u;
  for (number_box* b :
       {frequency_box, min_frequency_box, max_frequency_box, ramp_rate_box, modulation_rate_box})
  {
    int w, h;
    b->layout(&w, &h, (int)((H - 9 * u) / 4), s);
    if (!shown(b))
    {
      b->set_geometry(outside, 0, w, h);
      continue;
    }
    box_widest = std::max(box_widest, w);
    b->set_geometry(box_x, y, w, h);
    box_bottom = y + h;
    y += h + 2 * u;
  }

  // Then the amplitude and the noise level, each in a column of its own.
  int x = box_widest > 0 ? box_x + box_widest + 4 * u : box_x;
  const int level_x = x;
  int level_bottom = 0;
  // A column that would run off the panel goes under the one before it instead.
  int level_y = 2 * u, column_x = x;
  for (select_one* l : {amplitude_list, noise_list})
  {
    int w, h;
    l->layout(&w, &h, (int)((H - 5 * u) / 2), s);
    if (!shown(l))
    {
      l->set_geometry(outside, 0, w, h);
      continue;
    }
    // Only the second list can move down, since level_bottom is still 0 for the first.
    if (x + w > width - 2 * u && level_bottom > 0)
    {
      x = column_x;
      level_y = level_bottom + 2 * u;
    }
    l->set_geometry(x, level_y, w, h);
    level_bottom = std::max(level_bottom, level_y + h);
    column_x = x;
    x += w + 4 * u;
  }

  int i = entry_index();
  char lines[16][200];
  int count = 0;
  snprintf(lines[count++], 200, "%c%s%c is configured for Nyquist", TEXT_CURVE_COLOR_0 + i,
           dac->label, TEXT_WHITE);
  nyquist_zone_text(lines[count++], 200, dac->nyquist_zone, dac_rate_mhz);
  if (board_is_zcu111)
  {
    snprintf(lines[count++], 200, "On the XM500, it has %s.",
             i <= 3   ? "no balun"
             : i <= 5 ? "a high-frequency balun"
                      : "a low-frequency balun");
    snprintf(lines[count++], 200, "Because of the XM500 configuration,");
    snprintf(lines[count++], 200, "when looped back it is usually");
    // 18 - i is the curve colour byte 11 + (7 - i): DAC 2 is paired with ADC 5, whose colour byte
    // is 16.
    snprintf(lines[count++], 200, "connected to %cADC %d%c.", 18 - i, 7 - i, TEXT_WHITE);
    if (i <= 3)
      snprintf(lines[count++], 200, "Looping it back requires DC Blocks.");
    snprintf(lines[count++], 200, "XM500 ADC/DAC connections are illustrated");
    snprintf(lines[count++], 200, "in the document \"XM500 Connections\"");
    snprintf(lines[count++], 200, "found in \"Documents\" on the main menu.");
  }

  // The text goes below the first column; when the sweep's boxes reach down beside it, it moves
  // right of them, below the level lists, so nothing is drawn over it.
  int text_x = 2 * u, text_y = first_bottom + 2 * u;
  if (box_bottom > text_y)
  {
    text_x = level_x;
    text_y = level_bottom + 2 * u;
  }
  clear(background);
  // As large as the room beside and below the widgets allows.
  int F = (int)(40 * s);
  set_font_size(F);
  auto fits = [&] {
    int widest = 0;
    for (int k = 0; k < count; k++)
      widest = std::max(widest, text_width(lines[k]));
    text_right = text_x + widest;
    text_bottom = text_y + count * (5 * F / 4);
    return text_right <= width - u && text_bottom <= height;
  };
  // The size is tested before each step down, so text_right and text_bottom end up describing the
  // size really drawn. At size 8 the loop stops even if the text still does not fit.
  while (!fits() && F > 8)
    set_font_size(--F);
  for (int k = 0; k < count; k++)
    draw_multicolored_text(lines[k], CONVERTER_TEXT_COLORS, text_x, text_y + k * (5 * F / 4),
                           DRAW_TEXT_Y_TOP);
  for (ListElement<window>* e = children->head; e; e = e->next_element())
    if (shown(e->item))
      e->item->draw();
  needs_redraw = false;
  changed = true;
}
