#include "app/setup_capture.h"

#include <cmath>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_numbering.h"
#include "app/main_menu.h"
#include "core/trigger.h"
#include "data/averaging.h"
#include "data/graph_types.h"
#include "graph/graph.h"
#include "menus/menu_adc_control.h"
#include "menus/menu_dac_control.h"
#include "menus/menu_graph_select.h"

namespace {

// An empty string stands for no selection. Names are trimmed by item_name(), as item_named() does
// when it looks them up for restoring.
std::string selected_name(select_one* list)
{
  int i = list->get_selected();
  return i < 0 ? "" : item_name(list->item_text[i]);
}

// An entry still waiting for its sources is not a graph yet and is not kept.
bool capture_graph(int number, menu_graph_select* entry, saved_graph* out)
{
  const graph_config& c = entry->config;
  int position = graph_type_position(c.type);
  if (c.num_hw_sources < 1 || position < 0)
    return false;
  out->name = entry->title;
  out->type = graph_type_names[position];
  // The configuration holds catalogue positions; the label is saved because it does not depend on
  // the order of the catalogue.
  for (int k = 0; k < c.num_hw_sources; k++)
    out->sources.push_back(
        source_label(hardware_data_sources[c.source_list_number[k]].source_number));
  // The reference is already a source number, so it needs no step through the catalogue.
  if (is_transfer_type(c.type))
    out->reference = source_label(c.reference);
  out->x_units = c.x_label;
  out->y_units = c.y_label;
  out->averaging = averaging_names[c.averaging];
  if (is_spectrum_type(c.type))
    out->readout = readout_names[c.readout];
  out->xmin = c.xmin;
  out->xmax = c.xmax;
  // The view on screen, which the gestures move; before there is one, the configuration's.
  graph* g = number < GRAPH_MAX_NUMBERED ? numbered_graphs[number] : nullptr;
  // Equal limits mean automatic scaling, but only while no graph is on screen; a live graph has a
  // definite view, which is saved as fixed limits.
  out->y_auto = !g && c.ymin == c.ymax;
  out->ymin = g ? g->view_ymin : c.ymin;
  out->ymax = g ? g->view_ymax : c.ymax;
  // Written as negated comparisons so that a NaN limit is refused as well as an empty or reversed
  // range.
  if (!(out->xmin < out->xmax) || (!out->y_auto && !(out->ymin < out->ymax)))
    return false;
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
  {
    const marker_place& p = c.markers[m];
    // Markers are kept in data steps and saved in axis units: 512 steps of 0.5 become 256. Marker
    // and curve numbers are saved counting from 1, and resolve_graph() reverses both conversions.
    double x = p.x_steps * c.x_data_step;
    if (p.placed && std::isfinite(x))
      out->markers.push_back({m + 1, p.curve + 1, x, p.reach});
  }
  return true;
}

}  // namespace

std::string item_name(const char* text)
{
  std::string s = text;
  size_t b = s.find_first_not_of(' ');
  // Text of blanks alone has no first character to cut from and gives an empty name.
  if (b == std::string::npos)
    return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

saved_setup capture_setup()
{
  saved_setup s;
  for (graph* g : numbered_graphs)
    s.graphs_shown |= g != nullptr;
  s.graphs_running = graphs_running;
  s.sampling_rate_mhz = adc_rate_mhz;

  s.has_trigger = true;
  s.trigger_source = trigger_source < 0 ? "Free Run" : adc_label_sw(trigger_source);
  s.trigger_level = trigger_level;

  for (menu_adc_control* m : adc_control_menus)
  {
    if (!m)
      continue;
    s.adcs.push_back({m->title, m->nyquist_list->get_selected() + 1, selected_name(m->dither_list),
                      selected_name(m->cal_mode_list), selected_name(m->cal_freeze_list)});
  }
  for (menu_dac_control* m : dac_control_menus)
  {
    if (!m)
      continue;
    saved_dac d;
    d.name = m->title;
    d.nyquist_zone = m->nyquist_list->get_selected() + 1;
    d.frequency_mode = selected_name(m->frequency_mode_list);
    d.modulation = selected_name(m->modulation_list);
    d.sine_amplitude = selected_name(m->amplitude_list);
    d.noise_level = selected_name(m->noise_list);
    d.frequency = m->frequency;
    d.min_frequency = m->min_frequency;
    d.max_frequency = m->max_frequency;
    d.ramp_rate = m->ramp_rate;
    d.modulation_rate = m->modulation_rate;
    s.dacs.push_back(d);
  }

  if (graph_setup_menu)
    for (int i = 1; i < graph_setup_menu->child_count; i++)
    {
      saved_graph g;
      if (capture_graph(i - 1, static_cast<menu_graph_select*>(graph_setup_menu->child_at(i)), &g))
        s.graphs.push_back(g);
    }
  return s;
}
