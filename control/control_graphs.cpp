// GRAPh: the entries of "Graph Setup" and their graphs: make, delete, open, show; type,
// sources, "From", units, averaging, readout; x and y ranges.

#include <cmath>
#include <cstring>

#include "control/control_internal.h"
#include "core/app_config.h"
#include "data/averaging.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "graph/graph.h"
#include "menus/menu_graph_select.h"
#include "toolkit/display.h"
#include "toolkit/widgets/menu.h"

namespace {

// Reads the pointer through the hook each time, as the menu may not exist yet; callers have to
// handle null.
menu* setup_menu()
{
  return the_control_hooks.graph_setup_menu ? *the_control_hooks.graph_setup_menu : nullptr;
}

// Mnemonics of the graph types by position in graph_type_names (the debug forms have none).
const char* const TYPE_MNEMONICS[] = {
    "TIME",     "BAND1",   "B1MAG",       "B1PHase",  "B1GDelay", "BAND2",   "B2MAG",   "B2PHase",
    "B2GDelay", "IMPulse", "REFLections", "B1PDebug", "B2PDebug", "B1WFall", "B2WFall", nullptr};
// Runs parallel to averaging_names: list_item uses the position of a mnemonic here as the index
// there, so both must be changed together.
const char* const AVERAGING_MNEMONICS[] = {"NONE",    "MINimal", "MODerate", "LARGe", "HUGE",
                                           "IMMense", "BPHold",  "IPHold",   nullptr};
// Parallel to readout_names in the same way.
const char* const READOUT_MNEMONICS[] = {"NONE", "PEAK", "METRics", nullptr};

// The item of the list a parameter names: a quoted name as the list shows it, or a mnemonic
// whose name (names[choice]) is the item's. -224 when none is, -221 when it is greyed.
bool list_item(scpi_call& call, int index, multiselect* list, const char* const* names,
               const char* const* mnemonics, int* item)
{
  const char* wanted = nullptr;
  // Without a mnemonic table only a quoted name is possible, so any other kind of parameter is
  // left to call.string to refuse.
  if (call.parameters[index].type == SCPI_DATA_STRING || !mnemonics)
  {
    if (!call.string(index, wanted))
      return false;
  }
  else
  {
    int choice;
    if (!call.mnemonic(index, choice, mnemonics))
      return false;
    // The mnemonic is turned into a name and then searched for, because an entry's list can hold
    // fewer items than the table, at other positions.
    wanted = names[choice];
  }
  for (int i = 0; i < list->item_count; i++)
    if (same_name(list->item_text[i], wanted))
    {
      // A greyed item is told apart from a missing one, so the client can see that the name is
      // right but cannot be used at present.
      if (list->item_disabled[i])
      {
        call.error(SCPI_SETTINGS_CONFLICT, "not offered here");
        return false;
      }
      *item = i;
      return true;
    }
  call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "not offered for this graph");
  return false;
}

// Tells whether at least one item is selected; lists_changed uses it to see if an entry has its
// sources.
bool has_selection(multiselect* list)
{
  for (int i = 0; i < list->item_count; i++)
    if (list->item_selected[i])
      return true;
  return false;
}

// The lists were changed as a touch would: the configuration and title follow, and an entry
// that has its sources lets the display go (it holds every event while it has none).
void lists_changed(menu_graph_select* e)
{
  // The configuration is rebuilt from the lists first, so the redraw at the end already shows the
  // new settings.
  e->rebuild_config();
  // An entry without sources keeps holding the events, and one that is on no screen has nothing to
  // release.
  if (e->screen && has_selection(e->sources_list))
    e->screen->release_events(e);
  e->request_redraw();
}

// Replies with one string for each selected item, or a single empty string for none or for a null
// list, so a query gets an answer in all cases.
void reply_selected(scpi_call& call, multiselect* list)
{
  bool any = false;
  for (int i = 0; list && i < list->item_count; i++)
    if (list->item_selected[i])
    {
      // Works on a copy, since trailing spaces are cut by writing zeros and the list's own text
      // must stay as it is. Names longer than 199 characters are cut.
      char name[200];
      const char* t = list->item_text[i];
      while (*t == ' ')
        t++;
      snprintf(name, sizeof name, "%s", t);
      size_t n = strlen(name);
      while (n > 0 && name[n - 1] == ' ')
        name[--n] = 0;
      call.reply_string(name);
      any = true;
    }
  if (!any)
    call.reply_string("");
}

// ---- the list of graphs ----

scpi_result count_query(scpi_call& call)
{
  menu* m = setup_menu();
  // The first child is not a graph, so three graphs make four children. This is also why graph n
  // is child n, with no offset.
  call.reply_integer(m ? m->child_count - 1 : 0);
  return SCPI_DONE;
}

scpi_result list_query(scpi_call& call)
{
  menu* m = setup_menu();
  // With no graphs one empty string is sent, so the reply is not missing altogether; the loop
  // below then does nothing.
  if (!m || m->child_count <= 1)
    call.reply_string("");
  for (int i = 1; m && i < m->child_count; i++)
    call.reply_string(m->child_at(i)->title);
  return SCPI_DONE;
}

// "New Graph", then the type if one is given.
scpi_result create(scpi_call& call)
{
  menu* m = setup_menu();
  if (!m || !the_control_hooks.new_graph)
    return SCPI_DONE;
  // Children include the one that is not a graph: with a highest graph number of 12, the command
  // is refused once there are 13.
  if (m->child_count >= GRAPH_RANGE[0].max + 1)
  {
    call.error(SCPI_SETTINGS_CONFLICT, "twelve graphs exist");
    return SCPI_DONE;
  }
  // Stays at -1 when no type is sent, and the new entry then keeps the type it was made with.
  int position = -1;
  if (call.parameter_count > 0)
  {
    // The types a new entry's list offers: those with sources on this board.
    select_one offered("Graph Type", 0);
    for (int i = 0; i < GRAPH_TYPE_COUNT; i++)
    {
      // A type is offered only if at least one hardware source has its code; otherwise it is added
      // greyed, so that list_item reports a conflict and not an unknown name.
      bool any = false;
      for (int s = 0; s < num_hardware_data_sources; s++)
        any |= hardware_data_sources[s].type == graph_type_code_at(i);
      // The debug forms are not offered by the menu either.
      offered.add_item(graph_type_names[i], false,
                       !any || is_phase_debug_type(graph_type_code_at(i)));
    }
    // Checked against a temporary list before the graph is made, so a wrong type leaves no
    // half-finished entry behind.
    if (!list_item(call, 0, &offered, graph_type_names, TYPE_MNEMONICS, &position))
      return SCPI_DONE;
  }
  the_control_hooks.new_graph();
  // The new entry is taken to be the last child, so new_graph has to append it before it returns.
  auto* e = static_cast<menu_graph_select*>(m->child_at(m->child_count - 1));
  // Searched by text, because the position in graph_type_names need not be the position in the
  // entry's own list. If the entry already has the type, nothing is changed.
  for (int i = 0; position >= 0 && i < e->type_list->item_count; i++)
    if (!strcmp(e->type_list->item_text[i], graph_type_names[position]) &&
        i != e->type_list->get_selected())
    {
      e->type_list->set_selected(i);
      e->on_type_changed();
      break;
    }
  return SCPI_DONE;
}

scpi_result remove(scpi_call& call)
{
  // graph_entry reports a missing graph itself. After on_delete the entry must not be used again.
  if (menu_graph_select* e = graph_entry(call, call.suffix[0]))
    e->on_delete();
  return SCPI_DONE;
}

scpi_result select(scpi_call& call)
{
  // Called only as a check that the graph exists; it also makes sure that the setup menu is there
  // for the next lines.
  if (!graph_entry(call, call.suffix[0]))
    return SCPI_DONE;
  menu* m = setup_menu();
  // The suffix can be passed on unchanged, as graph 1 is child 1.
  m->select(call.suffix[0]);
  m->request_redraw();
  return SCPI_DONE;
}

scpi_result show(scpi_call&)
{
  if (the_control_hooks.go_to_graphs)
    the_control_hooks.go_to_graphs();
  return SCPI_DONE;
}

scpi_result shown_query(scpi_call& call)
{
  int n = call.suffix[0];
  // Only the first GRAPH_MAX_NUMBERED graphs have a place in numbered_graphs, so the index is
  // tested before it is used; a graph beyond them counts as not shown.
  if (graph_entry(call, n))
    call.reply_boolean(n - 1 < GRAPH_MAX_NUMBERED && numbered_graphs[n - 1]);
  return SCPI_DONE;
}

scpi_result title_query(scpi_call& call)
{
  menu_graph_select* e = graph_entry(call, call.suffix[0]);
  if (!e)
    return SCPI_DONE;
  // Without the colour bytes the screen draws.
  char plain[200];
  size_t n = 0;
  // One place is kept free for the closing zero, so a long title is cut at 199 characters. The
  // unsigned comparison matters: with a signed char, bytes of 0x80 and above would be negative and
  // be dropped with the control bytes.
  for (const char* t = e->config.title; *t && n + 1 < sizeof plain; t++)
    if ((unsigned char)*t >= ' ')
      plain[n++] = *t;
  plain[n] = 0;
  call.reply_string(plain);
  return SCPI_DONE;
}

// ---- what a graph shows ----

scpi_result type_set(scpi_call& call)
{
  menu_graph_select* e = graph_entry(call, call.suffix[0]);
  int item;
  if (!e || !list_item(call, 0, e->type_list, graph_type_names, TYPE_MNEMONICS, &item))
    return SCPI_DONE;
  // Sending the present type again changes nothing, so on_type_changed does not run and the entry
  // keeps its other settings.
  if (item == e->type_list->get_selected())
    return SCPI_DONE;
  e->type_list->set_selected(item);
  e->on_type_changed();
  e->request_redraw();
  return SCPI_DONE;
}

scpi_result type_query(scpi_call& call)
{
  if (menu_graph_select* e = graph_entry(call, call.suffix[0]))
    call.reply_string(graph_type_names[graph_type_position(e->config.type)]);
  // The name comes from the entry's configuration and not from its type list, in the spelling of
  // graph_type_names.
  return SCPI_DONE;
}

// Replaces the whole selection. All parameters are checked before the list is touched, so a
// command with one wrong name leaves the old sources in place.
scpi_result sources_set(scpi_call& call)
{
  menu_graph_select* e = graph_entry(call, call.suffix[0]);
  if (!e)
    return SCPI_DONE;
  multiselect* list = e->sources_list;
  int items[SCPI_MAX_PARAMETERS];
  // A max_selected of 0 or less means no limit, and then the number of items is the most that can
  // be named.
  int most = list->max_selected > 0 ? list->max_selected : list->item_count;
  if (call.parameter_count > most)
  {
    call.error(SCPI_TOO_MUCH_DATA, "more sources than the graph takes");
    return SCPI_DONE;
  }
  for (int p = 0; p < call.parameter_count; p++)
  {
    // Sources have no mnemonics, so each must be a quoted name from the list. The position is kept
    // for the second step.
    if (!list_item(call, p, list, nullptr, nullptr, &items[p]))
      return SCPI_DONE;
    // Compared by position and not by text, so two spellings that match the same item are found as
    // well.
    for (int q = 0; q < p; q++)
      if (items[q] == items[p])
      {
        call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "a source given twice");
        return SCPI_DONE;
      }
  }
  // The old selection is cleared completely first; otherwise sources not named in the command
  // would stay on.
  for (int i = 0; i < list->item_count; i++)
    list->item_selected[i] = false;
  // In the order given: it is the order of the curves.
  for (int p = 0; p < call.parameter_count; p++)
    list->item_selected[items[p]] = true;
  // The items were set directly, so the list has to be told before lists_changed rebuilds the
  // configuration from it.
  list->mark_changed();
  lists_changed(e);
  return SCPI_DONE;
}

scpi_result sources_query(scpi_call& call)
{
  if (menu_graph_select* e = graph_entry(call, call.suffix[0]))
    reply_selected(call, e->sources_list);
  return SCPI_DONE;
}

// One of an entry's single-choice lists (null where its type has none).
using entry_list = select_one* (*)(menu_graph_select*);

// A list of the entry that one parameter chooses from.
scpi_result choose(scpi_call& call, entry_list which, const char* const* names,
                   const char* const* mnemonics)
{
  menu_graph_select* e = graph_entry(call, call.suffix[0]);
  if (!e)
    return SCPI_DONE;
  // The list is fetched only once the entry is known to exist. A null list means that this graph
  // type lacks the setting, which is reported as a conflict and not as a bad parameter.
  select_one* list = which(e);
  if (!list)
  {
    call.error(SCPI_SETTINGS_CONFLICT, "not a setting of this graph type");
    return SCPI_DONE;
  }
  int item;
  if (!list_item(call, 0, list, names, mnemonics, &item))
    return SCPI_DONE;
  list->set_selected(item);
  lists_changed(e);
  return SCPI_DONE;
}

// Query counterpart of choose: the same null test, then the text of the selected item.
scpi_result chosen(scpi_call& call, entry_list which)
{
  menu_graph_select* e = graph_entry(call, call.suffix[0]);
  if (!e)
    return SCPI_DONE;
  if (!which(e))
    call.error(SCPI_SETTINGS_CONFLICT, "not a setting of this graph type");
  else
    reply_selected(call, which(e));
  return SCPI_DONE;
}

// This and the next four functions exist so that choose and chosen can be given a list by function
// pointer and need only one body for all settings.
select_one* reference_list(menu_graph_select* e)
{
  return e->reference_list;
}
select_one* x_units_list(menu_graph_select* e)
{
  return e->x_units_list;
}
select_one* y_units_list(menu_graph_select* e)
{
  return e->y_units_list;
}
select_one* averaging_list(menu_graph_select* e)
{
  return e->averaging_list;
}
select_one* readout_list(menu_graph_select* e)
{
  return e->readout_list;
}

scpi_result from_set(scpi_call& c)
{
  // Names and mnemonics are null where the choices depend on the graph, so "From" and the units
  // accept only quoted names.
  return choose(c, reference_list, nullptr, nullptr);
}
scpi_result from_query(scpi_call& c)
{
  return chosen(c, reference_list);
}
scpi_result x_units_set(scpi_call& c)
{
  return choose(c, x_units_list, nullptr, nullptr);
}
scpi_result x_units_query(scpi_call& c)
{
  return chosen(c, x_units_list);
}
scpi_result y_units_set(scpi_call& c)
{
  return choose(c, y_units_list, nullptr, nullptr);
}
scpi_result y_units_query(scpi_call& c)
{
  return chosen(c, y_units_list);
}
scpi_result averaging_set(scpi_call& c)
{
  // Averaging has fixed names, so both a mnemonic and the quoted text are accepted; the readout is
  // handled alike.
  return choose(c, averaging_list, averaging_names, AVERAGING_MNEMONICS);
}
scpi_result averaging_query(scpi_call& c)
{
  return chosen(c, averaging_list);
}
scpi_result readout_set(scpi_call& c)
{
  return choose(c, readout_list, readout_names, READOUT_MNEMONICS);
}
scpi_result readout_query(scpi_call& c)
{
  return chosen(c, readout_list);
}

scpi_result settling_query(scpi_call& call)
{
  // Computed from the configuration alone, so it answers for a graph that is not shown too.
  // Transfer types are passed on as such because their count can differ.
  if (menu_graph_select* e = graph_entry(call, call.suffix[0]))
    call.reply_integer(settling_updates(e->config.averaging, is_transfer_type(e->config.type)));
  return SCPI_DONE;
}

// ---- ranges ----

// How many of the base unit (Hz or s) one of the graph's x units is; 0 for none.
double x_unit_in_base(const char* label)
{
  struct unit
  {
    const char* name;
    double base;
  };
  static const unit units[] = {{"GHz", 1e9},           {"MHz", 1e6},
                               {"kHz", 1e3},           {"Milliseconds", 1e-3},
                               {"Microseconds", 1e-6}, {"Nanoseconds", 1e-9}};
  // Compares the graph's axis label exactly, so a unit whose label is renamed elsewhere must be
  // renamed here as well.
  for (const unit& u : units)
    if (!strcmp(label, u.name))
      return u.base;
  // One bin is the sampling rate divided by twice fft_size: at 4000 MHz with an fft_size of 8192
  // that is 4e9 / 16384, about 244 kHz. The 2.0 keeps the division in floating point.
  if (!strcmp(label, "Bins"))
    return adc_rate_mhz * 1e6 / (2.0 * fft_size);
  // One sample is the sampling period: 0.25 ns at 4000 MHz.
  if (!strcmp(label, "Samples"))
    return 1 / (adc_rate_mhz * 1e6);
  return 0;
}

// An x value: in the graph's x units as sent, or in Hz or s when it carries a unit.
bool x_value(scpi_call& call, menu_graph_select* e, double& x)
{
  const scpi_parameter& p = call.parameters[0];
  double base = x_unit_in_base(e->config.x_label);
  // Conversion needs a known size of the axis unit. If it is 0, the value goes to the plain
  // reading below, which takes no unit.
  if (p.type == SCPI_DATA_NUMBER && p.suffix[0] && base > 0)
  {
    // The graph type decides which kind of unit is accepted, so a time is refused on a frequency
    // axis and the reverse.
    scpi_unit unit = is_time_type(e->config.type) ? SCPI_UNIT_S : SCPI_UNIT_HZ;
    if (!call.number(0, x, unit, -HUGE_VAL, HUGE_VAL, 0))
      return false;
    // From the base unit to the axis unit: 1.5 GHz on an axis in MHz is 1.5e9 / 1e6 = 1500.
    x /= base;
    return true;
  }
  return call.number(0, x, SCPI_UNIT_NONE, -HUGE_VAL, HUGE_VAL, 0);
}

// The order matters: x_range_query uses the value as an index into its array of start, stop,
// center and span.
enum range_part
{
  RANGE_START,
  RANGE_STOP,
  RANGE_CENTER,
  RANGE_SPAN,
};

scpi_result x_range_set(scpi_call& call, range_part part)
{
  int n = call.suffix[0];
  menu_graph_select* e = graph_entry(call, n);
  double x;
  if (!e || !x_value(call, e, x))
    return SCPI_DONE;
  // The reading above has infinite limits, so values that are not finite are stopped here. A span
  // must also be above zero, or the two ends would meet or change places.
  if (!std::isfinite(x) || (part == RANGE_SPAN && x <= 0))
  {
    call.error(SCPI_DATA_OUT_OF_RANGE);
    return SCPI_DONE;
  }
  double *lo, *hi;
  // The limits are changed in the pending range and not in the graph itself, so several commands
  // in a row, such as start and then stop, build on each other.
  pending_x(n, &lo, &hi);
  // Both are taken before the switch changes an end. From 100 to 200, center 500 gives 450 to 550,
  // and span 40 gives 130 to 170.
  double center = (*lo + *hi) / 2, span = *hi - *lo;
  switch (part)
  {
    // Start and stop move one end only and are not compared with the other, so a script can send
    // them in either order.
    case RANGE_START:
      *lo = x;
      break;
    case RANGE_STOP:
      *hi = x;
      break;
    case RANGE_CENTER:
      *lo = x - span / 2;
      *hi = x + span / 2;
      break;
    case RANGE_SPAN:
      *lo = center - x / 2;
      *hi = center + x / 2;
      break;
  }
  return SCPI_DONE;
}

scpi_result x_range_query(scpi_call& call, range_part part)
{
  int n = call.suffix[0];
  menu_graph_select* e = graph_entry(call, n);
  if (!e)
    return SCPI_DONE;
  // Pending limits are flushed first, so a query right after a set command answers with the new
  // range.
  flush_ranges(n);
  graph* g = n - 1 < GRAPH_MAX_NUMBERED ? numbered_graphs[n - 1] : nullptr;
  // A shown graph answers with its present view, which may differ from the configuration after
  // zooming; one that is not shown answers from its configuration.
  double lo = g ? g->view_xmin : e->config.xmin, hi = g ? g->view_xmax : e->config.xmax;
  // In the order of range_part.
  double v[] = {lo, hi, (lo + hi) / 2, hi - lo};
  call.reply_double(v[part]);
  return SCPI_DONE;
}

// Serves the start and the stop only: every part other than RANGE_START sets the upper end.
scpi_result y_range_set(scpi_call& call, range_part part)
{
  int n = call.suffix[0];
  double y;
  if (!graph_entry(call, n) || !call.number(0, y, SCPI_UNIT_NONE, -HUGE_VAL, HUGE_VAL, 0))
    return SCPI_DONE;
  double *lo, *hi;
  bool* automatic;
  // Setting either end also turns the automatic range off for both; the other end keeps its
  // pending value.
  pending_y(n, &lo, &hi, &automatic);
  *automatic = false;
  (part == RANGE_START ? *lo : *hi) = y;
  return SCPI_DONE;
}

scpi_result y_range_query(scpi_call& call, range_part part)
{
  int n = call.suffix[0];
  menu_graph_select* e = graph_entry(call, n);
  if (!e)
    return SCPI_DONE;
  // Flushed for the same reason as in x_range_query, before the view or the configuration is read.
  flush_ranges(n);
  graph* g = n - 1 < GRAPH_MAX_NUMBERED ? numbered_graphs[n - 1] : nullptr;
  call.reply_double(part == RANGE_START ? (g ? g->view_ymin : e->config.ymin)
                                        : (g ? g->view_ymax : e->config.ymax));
  return SCPI_DONE;
}

// Only marks the pending range as automatic and leaves its two limits alone; setting a start or
// stop later clears the mark again.
scpi_result y_auto(scpi_call& call)
{
  int n = call.suffix[0];
  if (!graph_entry(call, n))
    return SCPI_DONE;
  double *lo, *hi;
  bool* automatic;
  pending_y(n, &lo, &hi, &automatic);
  *automatic = true;
  return SCPI_DONE;
}

// The functions from here to y_stop_query only fix the part, because the command table takes
// handlers that have no argument besides the call.
scpi_result x_start(scpi_call& c)
{
  return x_range_set(c, RANGE_START);
}
scpi_result x_stop(scpi_call& c)
{
  return x_range_set(c, RANGE_STOP);
}
scpi_result x_center(scpi_call& c)
{
  return x_range_set(c, RANGE_CENTER);
}
scpi_result x_span(scpi_call& c)
{
  return x_range_set(c, RANGE_SPAN);
}
scpi_result x_start_query(scpi_call& c)
{
  return x_range_query(c, RANGE_START);
}
scpi_result x_stop_query(scpi_call& c)
{
  return x_range_query(c, RANGE_STOP);
}
scpi_result x_center_query(scpi_call& c)
{
  return x_range_query(c, RANGE_CENTER);
}
scpi_result x_span_query(scpi_call& c)
{
  return x_range_query(c, RANGE_SPAN);
}
scpi_result y_start(scpi_call& c)
{
  return y_range_set(c, RANGE_START);
}
scpi_result y_stop(scpi_call& c)
{
  return y_range_set(c, RANGE_STOP);
}
scpi_result y_start_query(scpi_call& c)
{
  return y_range_query(c, RANGE_START);
}
scpi_result y_stop_query(scpi_call& c)
{
  return y_range_query(c, RANGE_STOP);
}

}  // namespace

// Patterns with # pass GRAPH_RANGE, and their handlers look the graph up by that suffix; the ones
// without it act on the list of graphs as a whole.
void register_graphs(scpi_table& t)
{
  const scpi_suffix_range* G = GRAPH_RANGE;
  add_query(t, "GRAPh:COUNt?", count_query);
  add_query(t, "GRAPh:LIST?", list_query);
  // The type is optional, hence 0 to 1 parameters.
  add_setting(t, "GRAPh:CREate", create, 0, 1);
  add_setting(t, "GRAPh:SHOW", show, 0, 0);
  add_setting(t, "GRAPh#:DELete", remove, 0, 0, G, 1);
  add_setting(t, "GRAPh#:SELect", select, 0, 0, G, 1);
  add_query(t, "GRAPh#:SHOWn?", shown_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:TITLe?", title_query, 0, 0, G, 1);

  add_setting(t, "GRAPh#:TYPE", type_set, 1, 1, G, 1);
  add_query(t, "GRAPh#:TYPE?", type_query, 0, 0, G, 1);
  // Up to 13 sources pass the table; sources_set then applies the limit of the graph's own list.
  // The number must not exceed SCPI_MAX_PARAMETERS, the size of its array.
  add_setting(t, "GRAPh#:SOURce", sources_set, 1, 13, G, 1);
  add_query(t, "GRAPh#:SOURce?", sources_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:FROM", from_set, 1, 1, G, 1);
  add_query(t, "GRAPh#:FROM?", from_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:XUNits", x_units_set, 1, 1, G, 1);
  add_query(t, "GRAPh#:XUNits?", x_units_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:YUNits", y_units_set, 1, 1, G, 1);
  add_query(t, "GRAPh#:YUNits?", y_units_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:AVERage[:TYPE]", averaging_set, 1, 1, G, 1);
  add_query(t, "GRAPh#:AVERage[:TYPE]?", averaging_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:AVERage:COUNt?", settling_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:READout", readout_set, 1, 1, G, 1);
  add_query(t, "GRAPh#:READout?", readout_query, 0, 0, G, 1);

  // The FREQuency and X forms share their handlers, so either works on any graph, and it is the
  // graph's type that decides between Hz and seconds.
  add_setting(t, "GRAPh#[:SENSe]:FREQuency:STARt", x_start, 1, 1, G, 1);
  add_setting(t, "GRAPh#[:SENSe]:FREQuency:STOP", x_stop, 1, 1, G, 1);
  add_setting(t, "GRAPh#[:SENSe]:FREQuency:CENTer", x_center, 1, 1, G, 1);
  add_setting(t, "GRAPh#[:SENSe]:FREQuency:SPAN", x_span, 1, 1, G, 1);
  add_query(t, "GRAPh#[:SENSe]:FREQuency:STARt?", x_start_query, 0, 0, G, 1);
  add_query(t, "GRAPh#[:SENSe]:FREQuency:STOP?", x_stop_query, 0, 0, G, 1);
  add_query(t, "GRAPh#[:SENSe]:FREQuency:CENTer?", x_center_query, 0, 0, G, 1);
  add_query(t, "GRAPh#[:SENSe]:FREQuency:SPAN?", x_span_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:X:STARt", x_start, 1, 1, G, 1);
  add_setting(t, "GRAPh#:X:STOP", x_stop, 1, 1, G, 1);
  add_setting(t, "GRAPh#:X:CENTer", x_center, 1, 1, G, 1);
  add_setting(t, "GRAPh#:X:SPAN", x_span, 1, 1, G, 1);
  add_query(t, "GRAPh#:X:STARt?", x_start_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:X:STOP?", x_stop_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:X:CENTer?", x_center_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:X:SPAN?", x_span_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:Y:STARt", y_start, 1, 1, G, 1);
  add_setting(t, "GRAPh#:Y:STOP", y_stop, 1, 1, G, 1);
  add_query(t, "GRAPh#:Y:STARt?", y_start_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:Y:STOP?", y_stop_query, 0, 0, G, 1);
  add_setting(t, "GRAPh#:Y:AUTO", y_auto, 0, 1, G, 1);
}
