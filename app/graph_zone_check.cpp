#include "app/graph_zone_check.h"

#include <cstdio>

#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "data/graph_types.h"
#include "graph/graph.h"

namespace {

int required_zone(int32_t type)
{
  if (type == GRAPH_TIME || type == GRAPH_IMPULSE_RESPONSE || type == GRAPH_REFLECTIONS)
    return 0;
  return is_band2_type(type) ? 2 : 1;
}

int zone_of(int32_t source)
{
  if (source_is_adc(source))
    return adc_inventory[source_adc_hw(source)].nyquist_zone;
  return dac_inventory[source_dac_entry(source)].nyquist_zone;
}

// False (with the warning written) when the source is in the wrong zone.
bool zone_matches(graph* g, int32_t source, int zone, char color_byte)
{
  int actual = zone_of(source);
  if (actual == zone)
    return true;
  // Both zones named, so the user knows which to change (the ADC menu sets the converter's).
  snprintf(g->warning_text, sizeof g->warning_text,
           " %c%s%c Nyquist Zone %d doesn't match graph Nyquist Zone %d \"Band %d\"", color_byte,
           source_label(source), 23, actual, zone, zone);
  return false;
}

}  // namespace

void check_nyquist_zone(graph* g, const graph_config& cfg)
{
  int zone = required_zone(cfg.type);
  if (zone == 0)
    return;
  if (is_transfer_type(cfg.type) && !zone_matches(g, cfg.reference, zone, 22))
    return;
  // The smaller count bounds the loop, so a graph with more curves than hardware sources does not
  // read list entries that were not filled.
  int n = g->num_curves < cfg.num_hw_sources ? g->num_curves : cfg.num_hw_sources;
  for (int k = 0; k < n; k++)
  {
    int32_t source = hardware_data_sources[cfg.source_list_number[k]].source_number;
    if (!zone_matches(g, source, zone, (char)(10 + k)))
      return;
  }
}
