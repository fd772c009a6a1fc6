#include "app/setup_restore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_numbering.h"
#include "app/main_menu.h"
#include "app/menu_config.h"
#include "app/setup_capture.h"
#include "app/start_screen.h"
#include "core/trigger.h"
#include "data/averaging.h"
#include "data/graph_types.h"
#include "toolkit/display.h"
#include "menus/menu_adc_control.h"
#include "menus/menu_dac_control.h"
#include "menus/menu_graph_select.h"
#include "menus/menu_trigger_select.h"

namespace {

// A setup turned into what the menus take: list positions, catalogue positions, values.
struct resolved_adc
{
  // The zone counts from 1 as in the file; the other three are list positions from 0.
  menu_adc_control* menu;
  int zone, dither, cal_mode, cal_freeze;
};

struct resolved_dac
{
  menu_dac_control* menu;
  int zone, frequency_mode, modulation, amplitude, noise;
  double frequency, min_frequency, max_frequency;
  // Points into the saved_setup being resolved, which must outlive this struct.
  const saved_dac* values;
};

struct resolved_setup
{
  int trigger_item = -1;  // -1: keep the trigger as it is
  std::vector<resolved_adc> adcs;
  std::vector<resolved_dac> dacs;
  std::vector<graph_config> graphs;
};

// Returns false in every case, so a caller can set the message and leave in one statement.
bool fail(std::string* error, const std::string& what)
{
  *error = what;
  return false;
}

// The position of the item of that name, or -1.
int item_named(multiselect* list, const std::string& name)
{
  // Compares trimmed text, because the saved names were trimmed too. The first match wins.
  for (int i = 0; i < list->item_count; i++)
    if (item_name(list->item_text[i]) == name)
      return i;
  return -1;
}

bool find_item(multiselect* list, const std::string& name, const char* what, const char* owner,
               int* out, std::string* error)
{
  *out = item_named(list, name);
  if (*out < 0)
    return fail(error, std::string(owner) + " has no " + what + " \"" + name + "\"");
  return true;
}

const axis_scale* scale_named(const axis_scale* scales, int count, int32_t type,
                              const std::string& name)
{
  // The type has to match as well as the name, since one unit name may serve several graph types
  // with different factors.
  for (int i = 0; i < count; i++)
    if (scales[i].type == type && name == scales[i].name)
      return &scales[i];
  return nullptr;
}

// The catalogue position of the source of that label for that type, or -1.
int source_position(int32_t type, const std::string& label)
{
  // Labels are compared within one type only, as the same source can be listed under several
  // types.
  for (int i = 0; i < num_hardware_data_sources; i++)
    if (hardware_data_sources[i].type == type &&
        label == source_label(hardware_data_sources[i].source_number))
      return i;
  return -1;
}

// A graph kept at another sampling rate: a range over a whole zone moves to that zone at this
// rate, as a rate change moves it; any other keeps its values within the graph's band (a range
// left with nothing in the band shows the band). x is in the graph's units: bins stand for
// rate / 2F MHz each, the other units for fixed fractions of a MHz.
void refit_x_range(int32_t type, const axis_scale& x, double kept_mhz, double* lo, double* hi)
{
  const double now = adc_rate_mhz, bins = current_config.fft_output_size;
  const bool in_bins = !strcmp(x.name, "Bins");
  auto units_per_mhz = [&](double rate) {
    return in_bins ? 2 * bins / rate : x.factor / (now / (2 * bins));
  };
  const double kept = units_per_mhz(kept_mhz), here = units_per_mhz(now);
  const double a = *lo / kept, b = *hi / kept;
  if (near_zone_edge(a, 0) && near_zone_edge(b, kept_mhz / 2))
  {
    *lo = 0;
    *hi = now / 2 * here;
    return;
  }
  if (near_zone_edge(a, kept_mhz / 2) && near_zone_edge(b, kept_mhz))
  {
    *lo = now / 2 * here;
    *hi = now * here;
    return;
  }
  const bool band2 = is_band2_type(type);
  const double low = (band2 ? now / 2 : 0) * here, high = (band2 ? now : now / 2) * here;
  *lo = std::clamp(*lo, low, high);
  *hi = std::clamp(*hi, low, high);
  if (!(*lo < *hi))
  {
    *lo = low;
    *hi = high;
  }
}

bool rate_differs(double kept_mhz)
{
  return kept_mhz > 0 && std::fabs(kept_mhz - adc_rate_mhz) > 1e-6;
}

bool resolve_graph(const saved_graph& g, double kept_mhz, graph_config* out, std::string* error)
{
  std::string where = "graph \"" + g.name + "\"";
  // The types the Graph Type list offers; the debug forms are not among them.
  int position = -1;
  for (int i = 0; i < GRAPH_TYPE_COUNT; i++)
    if (g.type == graph_type_names[i] && graph_type_code_at(i) >= 0)
      position = i;
  if (position < 0)
    return fail(error, where + ": unknown graph type \"" + g.type + "\"");
  int32_t type = graph_type_code_at(position);
  bool offered = false;
  for (int i = 0; i < num_hardware_data_sources; i++)
    offered |= hardware_data_sources[i].type == type;
  if (!offered)
    return fail(error, where + ": this board has no \"" + g.type + "\" graphs");
  graph_config c = make_graph_config(type);

  bool transfer = is_transfer_type(type);
  if (transfer != !g.reference.empty())
    return fail(error,
                where + (transfer ? ": no \"from\" source" : ": \"from\" on a graph without one"));
  if (transfer)
  {
    int r = source_position(reference_spectrum_type(type), g.reference);
    if (r < 0)
      return fail(error, where + ": this board has no source \"" + g.reference + "\"");
    c.reference = hardware_data_sources[r].source_number;
  }
  int most = (transfer && !is_magnitude_type(type)) || is_waterfall_type(type) ? 1 : 4;
  if ((int)g.sources.size() > most)
    return fail(error, where + ": more sources than the graph takes");
  for (const std::string& label : g.sources)
  {
    int p = source_position(type, label);
    if (p < 0)
      return fail(error, where + ": this board has no source \"" + label + "\"");
    for (int k = 0; k < c.num_hw_sources; k++)
      if (c.source_list_number[k] == p)
        return fail(error, where + ": source \"" + label + "\" given twice");
    c.source_list_number[c.num_hw_sources++] = p;
  }

  const axis_scale* x = scale_named(x_axis_scales, num_x_axis_scales, type, g.x_units);
  const axis_scale* y = scale_named(y_axis_scales, num_y_axis_scales, type, g.y_units);
  if (!x)
    return fail(error, where + ": unknown x units \"" + g.x_units + "\"");
  if (!y)
    return fail(error, where + ": unknown y units \"" + g.y_units + "\"");
  double start = hardware_data_sources[c.source_list_number[0]].x_data_start;
  c.x_data_step = x->factor;
  c.x_data_start = start * x->factor;
  snprintf(c.x_label, sizeof c.x_label, "%s", x->name);
  c.y_scale_factor = y->factor;
  snprintf(c.y_label, sizeof c.y_label, "%s", y->name);

  int choices = is_spectrum_type(type) ? AVERAGING_CHOICES : AVERAGING_BRIEF_PEAK_HOLD;
  c.averaging = -1;
  for (int k = 0; k < choices; k++)
    if (g.averaging == averaging_names[k])
      c.averaging = k;
  if (c.averaging < 0)
    return fail(error, where + ": unknown averaging \"" + g.averaging + "\"");
  if (!g.readout.empty())
  {
    if (!is_spectrum_type(type))
      return fail(error, where + ": a readout on a graph without one");
    c.readout = -1;
    for (int k = 0; k < READOUT_CHOICES; k++)
      if (g.readout == readout_names[k])
        c.readout = k;
    if (c.readout < 0)
      return fail(error, where + ": unknown readout \"" + g.readout + "\"");
  }
  // Phase and group delay draw their fitted line as curve 1.
  int curves = c.num_hw_sources + (is_phase_type(type) || is_group_delay_type(type) ? 1 : 0);
  for (const saved_marker& m : g.markers)
  {
    if (m.curve > curves)
      return fail(error,
                  where + ": marker " + std::to_string(m.number) + " on a curve the graph lacks");
    c.markers[m.number - 1] = marker_place{true, m.curve - 1, m.x / c.x_data_step, m.reach};
  }
  c.xmin = g.xmin;
  c.xmax = g.xmax;
  if (rate_differs(kept_mhz) &&
      (is_spectrum_type(type) || is_transfer_type(type) || is_waterfall_type(type)))
    refit_x_range(type, *x, kept_mhz, &c.xmin, &c.xmax);
  c.ymin = g.y_auto ? 0 : g.ymin;
  c.ymax = g.y_auto ? 0 : g.ymax;
  *out = c;
  return true;
}

bool resolve_adc(const saved_adc& a, resolved_adc* out, std::string* error)
{
  menu_adc_control* m = nullptr;
  for (menu_adc_control* k : adc_control_menus)
    if (k && a.name == k->title)
      m = k;
  if (!m)
    return fail(error, "this board has no ADC \"" + a.name + "\"");
  const char* owner = m->title;
  out->menu = m;
  out->zone = a.nyquist_zone;
  // The && chain stops at the first name that is not found, so the error names that one.
  return find_item(m->dither_list, a.dither, "dither", owner, &out->dither, error) &&
         find_item(m->cal_mode_list, a.cal_mode, "cal mode", owner, &out->cal_mode, error) &&
         find_item(m->cal_freeze_list, a.cal_freeze, "cal freeze", owner, &out->cal_freeze, error);
}

bool resolve_dac(const saved_dac& d, resolved_dac* out, std::string* error)
{
  menu_dac_control* m = nullptr;
  for (menu_dac_control* k : dac_control_menus)
    if (k && d.name == k->title)
      m = k;
  if (!m)
    return fail(error, "this board has no DAC \"" + d.name + "\"");
  const char* owner = m->title;
  out->menu = m;
  out->zone = d.nyquist_zone;
  out->values = &d;
  // A setup kept at another sampling rate (a restart into another configuration) may have
  // frequencies beyond this rate's zone: they come back at its nearest edge, as the boxes
  // would take them.
  double fs = dac_rate_mhz, low = d.nyquist_zone == 1 ? 0 : fs / 2;
  // At a DAC rate of 4000 MHz zone 1 runs from 0 to 2000 and zone 2 from 2000 to 4000, so a saved
  // 2500 in zone 1 comes back as 2000.
  double high = d.nyquist_zone == 1 ? fs / 2 : fs;
  out->frequency = std::clamp(d.frequency, low, high);
  out->min_frequency = std::clamp(d.min_frequency, low, high);
  out->max_frequency = std::clamp(d.max_frequency, low, high);
  // The two rates do not depend on the zone; a value outside its box's range refuses the setup
  // instead of being moved to the edge.
  if (!m->ramp_rate_box->in_range(d.ramp_rate))
    return fail(error, std::string(owner) + ": ramp rate out of range");
  if (!m->modulation_rate_box->in_range(d.modulation_rate))
    return fail(error, std::string(owner) + ": modulation rate out of range");
  return find_item(m->frequency_mode_list, d.frequency_mode, "frequency mode", owner,
                   &out->frequency_mode, error) &&
         find_item(m->modulation_list, d.modulation, "modulation", owner, &out->modulation,
                   error) &&
         find_item(m->amplitude_list, d.sine_amplitude, "sine amplitude", owner, &out->amplitude,
                   error) &&
         find_item(m->noise_list, d.noise_level, "noise level", owner, &out->noise, error);
}

// Searches by type, so the trigger menu may stand anywhere in the main menu. Null when there is no
// main menu yet or no such entry.
menu_trigger_select* trigger_menu()
{
  if (!main_menu)
    return nullptr;
  for (int i = 0; i < main_menu->child_count; i++)
    if (auto* t = dynamic_cast<menu_trigger_select*>(main_menu->child_at(i)))
      return t;
  return nullptr;
}

bool resolve(const saved_setup& s, resolved_setup* out, std::string* error)
{
  if (s.has_trigger)
  {
    menu_trigger_select* t = trigger_menu();
    if (t && !find_item(t->source_list, s.trigger_source, "source", "the trigger",
                        &out->trigger_item, error))
      return false;
  }
  for (const saved_adc& a : s.adcs)
  {
    resolved_adc r;
    if (!resolve_adc(a, &r, error))
      return false;
    out->adcs.push_back(r);
  }
  for (const saved_dac& d : s.dacs)
  {
    resolved_dac r;
    if (!resolve_dac(d, &r, error))
      return false;
    out->dacs.push_back(r);
  }
  for (const saved_graph& g : s.graphs)
  {
    graph_config c;
    if (!resolve_graph(g, s.sampling_rate_mhz, &c, error))
      return false;
    out->graphs.push_back(c);
  }
  return true;
}

// The waveforms are switched off and not selected again, so a restored generator has its settings
// but no waveform chosen.
void apply_dac(const resolved_dac& r)
{
  menu_dac_control* m = r.menu;
  // Off first; the zone next, which mirrors the frequencies it finds; then the values.
  for (int i = 0; i < m->waveform_list->item_count; i++)
    m->waveform_list->item_selected[i] = false;
  m->waveform_list->mark_changed();
  m->nyquist_list->set_selected(r.zone - 1);
  // Lets the menu take the new zone before the saved frequencies are stored; done after them, its
  // mirroring would change them.
  m->on_list_changed();
  m->frequency_mode_list->set_selected(r.frequency_mode);
  m->modulation_list->set_selected(r.modulation);
  m->amplitude_list->set_selected(r.amplitude);
  m->noise_list->set_selected(r.noise);
  m->frequency = r.frequency;
  m->min_frequency = r.min_frequency;
  m->max_frequency = r.max_frequency;
  m->ramp_rate = r.values->ramp_rate;
  m->modulation_rate = r.values->modulation_rate;
  // The second call makes the menu take up the modes and values set since the first.
  m->on_list_changed();
}

void apply_adc(const resolved_adc& r)
{
  menu_adc_control* m = r.menu;
  m->nyquist_list->set_selected(r.zone - 1);
  m->dither_list->set_selected(r.dither);
  m->cal_mode_list->set_selected(r.cal_mode);
  m->cal_freeze_list->set_selected(r.cal_freeze);
  m->apply_adc_settings();
  m->request_redraw();
}

// Graph windows point into their entries' configurations: they go before the entries do.
void clear_graph_pane(display* d)
{
  // Remembers the current pane, because the start screen has to go into pane 0 and the caller's
  // choice must hold again afterwards.
  int pane = d->current_pane;
  d->select_pane(0, true);
  show_start_screen(d);
  d->select_pane(pane, true);
}

void replace_graph_entries(const std::vector<graph_config>& graphs)
{
  menu* setup = graph_setup_menu;
  display* d = setup->get_display();
  clear_graph_pane(d);
  // Child 0 is not a graph entry and stays. Removing from the end leaves the positions of the
  // others unchanged.
  while (setup->child_count > 1)
    setup->delete_child(setup->child_at(setup->child_count - 1));
  // The old selection may refer to an entry that has just been deleted.
  setup->selected = -1;
  for (size_t i = 0; i < graphs.size(); i++)
  {
    char name[200];
    // Numbers start at 0, so child 1 is "Graph 0".
    snprintf(name, sizeof name, "Graph %d", (int)i);
    auto* entry = new menu_graph_select(d, name, graphs[i], 0);
    setup->add_item(entry);
    // The title and colours as the lists make them.
    entry->rebuild_config();
    // Ranges and markers are put back after rebuild_config(), so that the saved values stand
    // whatever it derived from the lists.
    entry->config.xmin = graphs[i].xmin;
    entry->config.xmax = graphs[i].xmax;
    entry->config.ymin = graphs[i].ymin;
    entry->config.ymax = graphs[i].ymax;
    memcpy(entry->config.markers, graphs[i].markers, sizeof entry->config.markers);
  }
  setup->request_redraw();
}

}  // namespace

bool check_setup(const saved_setup& setup, std::string* error)
{
  resolved_setup r;
  // The resolved result is dropped; only whether it succeeds counts. apply_setup() resolves again
  // for itself.
  return resolve(setup, &r, error);
}

void apply_setup(const saved_setup& setup)
{
  resolved_setup r;
  std::string error;
  if (!resolve(setup, &r, &error))
    return;
  if (menu_trigger_select* t = trigger_menu(); t && setup.has_trigger)
  {
    t->source_list->set_selected(r.trigger_item);
    trigger_source = r.trigger_item < trigger_list_count - 1 ? r.trigger_item : -1;
    trigger_level = setup.trigger_level;
    t->request_redraw();
  }
  for (const resolved_adc& a : r.adcs)
    apply_adc(a);
  for (const resolved_dac& d : r.dacs)
    apply_dac(d);
  replace_graph_entries(r.graphs);
  if (rate_differs(setup.sampling_rate_mhz))
    printf(
        "Setup kept at %.6f MHz, restored at %.6f MHz: whole-zone x ranges follow the new rate.\n",
        setup.sampling_rate_mhz, adc_rate_mhz);
  if (setup.graphs_shown && !r.graphs.empty())
  {
    // "Go to Graphs" as a touch would do it, from its entry in the main menu.
    auto* go = static_cast<menu_action*>(main_menu->child_at(0));
    go_to_graphs_action(go, 1, graph_setup_menu);
  }
  graphs_running = setup.graphs_running;
  graph_setup_menu->get_display()->request_redraw();
}
