/*
 * Edits the graph_config of one graph entry through lists for type, sources, units, averaging and
 * readout. build_widgets creates the lists from the configuration; a new type replaces the
 * configuration and builds them again, while a change in another list makes rebuild_config read
 * the lists back into it. As long as no source is selected the page captures the display's events,
 * so the user has to pick a source or delete the entry. Deleting destroys the page in the middle
 * of its own event handling, which handle_event and the destructor settle through deleted_flag.
 * Saving and the marker and view buttons work on the numbered graph that belongs to the entry's
 * title.
 */
#include "menus/menu_graph_select.h"
#include "menus/converter_menu_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/converter_numbering.h"
#include "data/averaging.h"
#include "data/graph_types.h"
#include "toolkit/display.h"
#include "graph/graph.h"
#include "toolkit/widgets/are_you_sure.h"

namespace {

// Positions in graph_type_names offered: "Time" … "Reflections", then the waterfalls; the debug
// forms are not offered.
constexpr int OFFERED_TYPE_POSITIONS[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14};
constexpr int MAX_SOURCES_SELECTED = 4;
// Colour bytes inside the title. Sources use 10 + k or 11 + k, so with four sources these two stay
// clear of them. Byte 10 is the first source's colour here, not white as in the converter menus'
// texts.
constexpr char REFERENCE_COLOR_BYTE = 22;
constexpr char WHITE_COLOR_BYTE = 23;
constexpr size_t TITLE_LIMIT = 190;

// The flush is needed because abort does not promise to write out buffered output, and the message
// would be lost.
[[noreturn]] void fail(const char* message)
{
  printf("%s", message);
  fflush(stdout);
  abort();
}

bool type_has_sources(int32_t type)
{
  for (int i = 0; i < num_hardware_data_sources; i++)
    if (hardware_data_sources[i].type == type)
      return true;
  return false;
}

// Added as plain list items, so a one-choice list too starts with nothing chosen, as the
// configuration does. Every looped-back DAC source is the one looped-back signal under one
// label: it is offered once, where its first entry stands.
void add_source_item(multiselect* list, int32_t source, bool selected)
{
  for (int i = 0; i < list->item_count; i++)
    if (!strcmp(list->item_text[i], source_label(source)))
    {
      // A later source with the same label can only add its selection. If the second of two
      // looped-back sources is the configured one, the shared row still ends up selected.
      list->item_selected[i] = list->item_selected[i] || selected;
      return;
    }
  list->add_item(source_label(source), selected, false);
  int i = list->item_count - 1;
  color c = source_color(source);
  list->set_item_text_color(i, c);
  list->set_item_selected_text_color(i, c);
  list->set_item_selected_color(i, half_brightness(c));
}

// The x or y scale of this type with this name, or null.
const axis_scale* scale_named(const axis_scale* scales, int count, int32_t type, const char* name)
{
  for (int i = 0; i < count; i++)
    if (scales[i].type == type && !strcmp(scales[i].name, name))
      return &scales[i];
  return nullptr;
}

// The units of a type: those whose factor is the configuration's are selected,
// or the default ones when none is.
void fill_units(select_one* list, const axis_scale* scales, int count, int32_t type, double factor)
{
  bool matched = false;
  for (int i = 0; i < count; i++)
    matched |= scales[i].type == type && scales[i].factor == factor;
  for (int i = 0; i < count; i++)
    if (scales[i].type == type)
      list->add_item(scales[i].name, matched ? scales[i].factor == factor : scales[i].is_default,
                     false);
}

bool list_changed(multiselect*, selection_changed_event, menu_graph_select* m, int, int*)
{
  m->rebuild_config();
  return true;
}

bool type_changed(multiselect*, selection_changed_event, menu_graph_select* m, int, int*)
{
  m->on_type_changed();
  return true;
}

// on_delete can destroy m, so nothing of m may be used after the call.
bool delete_pressed(button*, selection_changed_event, menu_graph_select* m, int, int*)
{
  m->on_delete();
  return true;
}

bool save_pressed(button*, selection_changed_event, menu_graph_select* m, int, int*)
{
  m->on_save();
  return true;
}

bool marker_pressed(button*, selection_changed_event, menu_graph_select* m, int which, int*)
{
  m->on_marker_button(which);
  return true;
}

// These values are positions in marker_button_names and also the number each button's connection
// passes to on_marker_button. A new button needs its place in both, and the first MARKER_BUTTONS
// positions belong to the left column.
constexpr int MARKER_PEAK = 0, MARKER_NEXT_PEAK = 1, MARKER_CLEAR = 2, VIEW_FULL_SPAN = 3,
              VIEW_AUTO_Y = 4;
constexpr const char* marker_button_names[menu_graph_select::GRAPH_BUTTONS] = {
    "Peak Marker", "Next Peak", "Clear Markers", "Full Span", "Auto Y"};
// The markers' buttons stand in the left column under the lists, the view's in the right.
constexpr int MARKER_BUTTONS = 3;

// The graph "Go to Graphs" made from the entry called `title`, or null.
graph* graph_of_entry(const char* title)
{
  int number = -1;
  if (sscanf(title, "Graph %d", &number) != 1 || number < 0 || number >= GRAPH_MAX_NUMBERED)
    return nullptr;
  return numbered_graphs[number];
}

}  // namespace

menu_graph_select::menu_graph_select(display* screen, const char* name, const graph_config& cfg,
                                     color background)
    : menu_page(name, background), screen(screen)
{
  build_widgets(cfg);
}

menu_graph_select::~menu_graph_select()
{
  // Tells a handle_event call that is still running on this object that its members are gone. The
  // flag lives on that call's stack, so it can be read after the object is destroyed.
  if (deleted_flag)
    *deleted_flag = true;
  // In the tree, the window's own destruction lets go of the display through its parents, and
  // so never reaches a display that is itself being taken down with the tree. Only an entry
  // that was never added (it captures from its construction on) releases on `screen`.
  if (!parent && screen)
    screen->release_events(this);
  delete_widgets();
}

// Runs before each build and again from the destructor. The pointers must be null afterwards, not
// only released: reference_list and readout_list are created for some types only, and the rest of
// the code takes null to mean that the type has no such list.
void menu_graph_select::delete_widgets()
{
  delete type_connection;
  type_connection = nullptr;
  for (auto*& c : list_connections)
  {
    delete c;
    c = nullptr;
  }
  delete delete_connection;
  delete_connection = nullptr;
  delete save_connection;
  save_connection = nullptr;
  for (auto*& c : marker_connections)
  {
    delete c;
    c = nullptr;
  }
  remove_all();
  type_list = nullptr;
  sources_list = nullptr;
  reference_list = nullptr;
  x_units_list = y_units_list = averaging_list = readout_list = nullptr;
  delete_button = nullptr;
  save_button = nullptr;
  for (auto*& b : marker_buttons)
    b = nullptr;
}

void menu_graph_select::build_widgets(const graph_config& cfg)
{
  config = cfg;
  delete_widgets();

  type_list = new select_one("Graph Type", GRAPH_SETUP_PANEL_COLOR);
  // A type without any hardware source is listed but disabled, since choosing it would leave
  // nothing to select as a source.
  for (int i : OFFERED_TYPE_POSITIONS)
    type_list->add_item(graph_type_names[i], config.type == graph_type_code_at(i),
                        !type_has_sources(graph_type_code_at(i)));

  bool transfer = is_transfer_type(config.type);
  if (transfer)
  {
    // A transfer type compares two signals, and its reference is picked among the sources of the
    // matching spectrum type rather than of the transfer type itself. config.reference holds a
    // source number.
    int32_t reference_type = reference_spectrum_type(config.type);
    reference_list = new select_one("From", GRAPH_SETUP_PANEL_COLOR);
    for (int i = 0; i < num_hardware_data_sources; i++)
      if (hardware_data_sources[i].type == reference_type)
        add_source_item(reference_list, hardware_data_sources[i].source_number,
                        hardware_data_sources[i].source_number == config.reference);
    if (is_magnitude_type(config.type))
      sources_list = new multiselect("To", MAX_SOURCES_SELECTED, GRAPH_SETUP_PANEL_COLOR);
    else
      sources_list = new select_one("To", GRAPH_SETUP_PANEL_COLOR);
  }
  else if (is_waterfall_type(config.type))
  {
    // One picture shows one source.
    sources_list = new select_one("Source", GRAPH_SETUP_PANEL_COLOR);
  }
  else
  {
    sources_list = new multiselect("Source(s)", MAX_SOURCES_SELECTED, GRAPH_SETUP_PANEL_COLOR);
  }
  for (int i = 0; i < num_hardware_data_sources; i++)
  {
    if (hardware_data_sources[i].type != config.type)
      continue;
    bool selected = false;
    // Unlike config.reference, source_list_number holds positions in hardware_data_sources, so it
    // is compared with i and not with a source number.
    for (int k = 0; k < config.num_hw_sources; k++)
      selected |= config.source_list_number[k] == i;
    add_source_item(sources_list, hardware_data_sources[i].source_number, selected);
  }

  x_units_list = new select_one("X Units", GRAPH_SETUP_PANEL_COLOR);
  fill_units(x_units_list, x_axis_scales, num_x_axis_scales, config.type, config.x_data_step);
  y_units_list = new select_one("Y Units", GRAPH_SETUP_PANEL_COLOR);
  fill_units(y_units_list, y_axis_scales, num_y_axis_scales, config.type, config.y_scale_factor);

  averaging_list = new select_one("Averaging", GRAPH_SETUP_PANEL_COLOR);
  // The row number is the averaging value itself, so the shorter list has to be a leading part of
  // the names. Types that are not spectra stop before AVERAGING_BRIEF_PEAK_HOLD.
  int choices = is_spectrum_type(config.type) ? AVERAGING_CHOICES : AVERAGING_BRIEF_PEAK_HOLD;
  for (int k = 0; k < choices; k++)
    averaging_list->add_item(averaging_names[k], config.averaging == k, false);
  if (is_spectrum_type(config.type))
  {
    readout_list = new select_one("Readout", GRAPH_SETUP_PANEL_COLOR);
    for (int k = 0; k < READOUT_CHOICES; k++)
      readout_list->add_item(readout_names[k], config.readout == k, false);
  }

  delete_button = new button("Delete", 20, 10, 10, 0xF800, 0x5800, GRAPH_SETUP_PANEL_COLOR, -1);
  save_button = new button("Save", 20, 10, 10, 0x07E0, 0x02A0, GRAPH_SETUP_PANEL_COLOR, -1);
  for (int i = 0; i < GRAPH_BUTTONS; i++)
    marker_buttons[i] = i < MARKER_BUTTONS ? new button(marker_button_names[i], 20, 10, 10, 0xFFE0,
                                                        0x4A40, GRAPH_SETUP_PANEL_COLOR, -1)
                                           : new button(marker_button_names[i], 20, 10, 10, 0x07FF,
                                                        0x0312, GRAPH_SETUP_PANEL_COLOR, -1);

  add(type_list, true);
  add(sources_list, true);
  if (reference_list)
    add(reference_list, true);
  add(x_units_list, true);
  add(y_units_list, true);
  add(averaging_list, true);
  if (readout_list)
    add(readout_list, true);
  add(delete_button, true);
  add(save_button, true);
  for (button* b : marker_buttons)
    add(b, true);

  // The type list gets a handler of its own because a new type replaces all widgets, while the
  // other lists only update the configuration in place.
  type_connection = new list_connection(this, 0, type_changed);
  connect(type_list, type_connection);
  multiselect* others[6] = {sources_list, reference_list, x_units_list,
                            y_units_list, averaging_list, readout_list};
  for (int i = 0; i < 6; i++)
  {
    if (!others[i])
      continue;
    list_connections[i] = new list_connection(this, 0, list_changed);
    connect(others[i], list_connections[i]);
  }
  delete_connection = new button_connection(this, 0, delete_pressed);
  connect(delete_button, delete_connection);
  save_connection = new button_connection(this, 0, save_pressed);
  connect(save_button, save_connection);
  for (int i = 0; i < GRAPH_BUTTONS; i++)
  {
    marker_connections[i] = new button_connection(this, i, marker_pressed);
    connect(marker_buttons[i], marker_connections[i]);
  }

  // A new type can start without a source. The page then takes the display's events at once, and
  // handle_event releases them when a source is chosen.
  if (sources_list->count_selected() == 0 && screen)
    screen->capture_events(this);
  request_redraw();
}

void menu_graph_select::on_type_changed()
{
  // The row is turned back into a type by name because the offered types skip positions: row 11 is
  // position 13. The name is used before build_widgets, which removes the list that holds it.
  int selected_item = type_list->get_selected();
  const char* name = type_list->item_text[selected_item];
  int position = -1;
  for (int i : OFFERED_TYPE_POSITIONS)
    if (!strcmp(graph_type_names[i], name))
      position = i;
  if (position < 0)
    fail("Error:  selected graph type not on list.\n");
  // The new configuration depends on the type alone, so sources, units and ranges chosen for the
  // old type are not carried over.
  build_widgets(make_graph_config(graph_type_code_at(position)));
}

// Reads all lists except the type list into config and composes the title as it goes, with a
// colour byte before each part. A transfer from A to B gives byte 22, "A", byte 23, "to", byte 10
// or 11, "B", byte 23 and the type name.
void menu_graph_select::rebuild_config()
{
  char title[400] = "";
  auto append = [&](const char* text) {
    size_t n = strlen(title);
    // Only the room left is offered to snprintf, so a long title is cut at 399 characters instead
    // of running over.
    snprintf(title + n, sizeof title - n, "%s", text);
  };
  auto append_byte = [&](char b) {
    char text[2] = {b, 0};
    append(text);
  };

  config.num_hw_sources = 0;
  bool transfer = is_transfer_type(config.type);
  if (transfer && reference_list)
  {
    // By label, like the sources: the list holds each label once.
    int32_t reference_type = reference_spectrum_type(config.type);
    int wanted = reference_list->get_selected();
    bool found = false;
    // With no row chosen, wanted is negative, the search is skipped and the earlier reference
    // stays in use, in the title too.
    for (int i = 0; i < num_hardware_data_sources && wanted >= 0 && !found; i++)
      if (hardware_data_sources[i].type == reference_type &&
          !strcmp(source_label(hardware_data_sources[i].source_number),
                  reference_list->item_text[wanted]))
      {
        config.reference = hardware_data_sources[i].source_number;
        found = true;
      }
    append_byte(REFERENCE_COLOR_BYTE);
    append(source_label(config.reference));
    append(" ");
    append_byte(WHITE_COLOR_BYTE);
    append("to");
  }

  // Phase and group delay draw the fitted line as curve 0: their source is curve 1.
  bool fitted = is_phase_type(config.type) || is_group_delay_type(config.type);
  for (int item = 0; item < sources_list->item_count; item++)
  {
    if (!sources_list->item_selected[item])
      continue;
    int found = -1;
    for (int i = 0; i < num_hardware_data_sources && found < 0; i++)
      if (hardware_data_sources[i].type == config.type &&
          !strcmp(source_label(hardware_data_sources[i].source_number),
                  sources_list->item_text[item]))
        found = i;
    if (found < 0)
      fail("ERROR: selected source doesn't match any from sources list.\n");
    // Stops before k can pass the end of source_list_number; further selected rows are left out of
    // both the configuration and the title.
    if (config.num_hw_sources >= MAX_GRAPH_SOURCES)
      break;
    int k = config.num_hw_sources;
    config.source_list_number[k] = found;
    append(" ");
    // The byte matches the curve the source is drawn as. The first source gets 10, or 11 where
    // curve 0 is the fitted line, and the third source of a plain spectrum gets 12.
    append_byte((char)((fitted ? 11 : 10) + k));
    append(sources_list->item_text[item]);
    append(" ");
    config.num_hw_sources++;
  }
  append(" ");
  append_byte(WHITE_COLOR_BYTE);
  append(graph_type_names[graph_type_position(config.type)]);
  snprintf(config.title, sizeof config.title, "%.*s", (int)TITLE_LIMIT, title);

  const char* x_name = x_units_list->item_text[x_units_list->get_selected()];
  if (const axis_scale* x = scale_named(x_axis_scales, num_x_axis_scales, config.type, x_name))
  {
    // Rescales the range so that the axis shows the same stretch in the new unit. Going from
    // factor 1 to 1000 turns 100 to 1900 into 100000 to 1900000; an unchanged unit gives a ratio
    // of 1. The ratio must be taken before x_data_step is overwritten, and the old step must not
    // be zero.
    double ratio = x->factor / config.x_data_step;
    config.xmin *= ratio;
    config.xmax *= ratio;
    config.x_data_step = x->factor;
    snprintf(config.x_label, sizeof config.x_label, "%s", x->name);
  }
  const char* y_name = y_units_list->item_text[y_units_list->get_selected()];
  if (const axis_scale* y = scale_named(y_axis_scales, num_y_axis_scales, config.type, y_name))
  {
    double ratio = y->factor / config.y_scale_factor;
    config.ymin *= ratio;
    config.ymax *= ratio;
    config.y_scale_factor = y->factor;
    snprintf(config.y_label, sizeof config.y_label, "%s", y->name);
  }
  config.averaging = std::min(averaging_list->get_selected(), 7);
  // The list exists for spectrum types only, and a list with nothing chosen counts as its first
  // row.
  config.readout = readout_list ? std::max(readout_list->get_selected(), 0) : READOUT_NONE;
}

// Computes the start from the source's own x_data_start rather than from the configured one, so
// repeated calls do not multiply the factor up. It reads the first entry of source_list_number, so
// a source must have been stored before.
void menu_graph_select::apply_x_units()
{
  const char* name = x_units_list->item_text[x_units_list->get_selected()];
  for (int i = 0; i < num_x_axis_scales; i++)
  {
    if (strcmp(x_axis_scales[i].name, name))
      continue;
    double f = x_axis_scales[i].factor;
    config.x_data_step = f;
    config.x_data_start = f * hardware_data_sources[config.source_list_number[0]].x_data_start;
    snprintf(config.x_label, sizeof config.x_label, "%s", name);
    return;
  }
}

void menu_graph_select::on_delete()
{
  menu* owner = static_cast<menu*>(parent);
  if (!owner)
    return;
  // Exports go by the entries' numbers, which close up behind this one.
  for (int i = 1; i < owner->child_count; i++)
    if (owner->child_at(i) == this)
      drop_numbered_graph(i - 1);
  owner->delete_child(this);  // `this` is gone from here on
  // If the last entry was deleted, the selection moves to the one before it; if that is child 0,
  // nothing is selected. With children 0 and 1 and child 1 selected, the deletion leads from 1 to
  // 0 and then to -1.
  if (owner->selected >= owner->child_count)
    owner->selected--;
  if (owner->selected == 0)
    owner->selected = -1;
  int number = 0;
  // Closes the gap in the numbers: after "Graph 1" of three is deleted, "Graph 2" becomes "Graph
  // 1". The titles must stay in step with the numbered graphs, since saving and the marker buttons
  // find the graph by title.
  for (int i = 1; i < owner->child_count; i++)
    snprintf(owner->child_at(i)->title, sizeof owner->child_at(i)->title, "Graph %d", number++);
  owner->request_redraw();
}

// The export of "Graph N" is of the graph "Go to Graphs" made from this entry; before that
// there is nothing to save.
void menu_graph_select::on_save()
{
  display* d = get_display();
  int number = -1;
  if (sscanf(title, "Graph %d", &number) != 1 || number < 0 || number >= GRAPH_MAX_NUMBERED ||
      !numbered_graphs[number])
  {
    if (d)
      d->beep_entry_rejected();
    return;
  }
  char path[64];
  // The entry's number names the file: "Graph 2" is offered as /export/graph/2.csv.
  snprintf(path, sizeof path, "/export/graph/%d.csv", number);
  if (d)
    d->offer_download(path);
}

// Clearing needs no graph: the entry's setup keeps the markers. Peaks are looked for on the
// graph shown from it.
void menu_graph_select::on_marker_button(int which)
{
  graph* g = graph_of_entry(title);
  // Clears both copies, the setup's and those of a graph already shown; otherwise the markers
  // would remain in one of them.
  if (which == MARKER_CLEAR)
  {
    for (marker_place& p : config.markers)
      p = marker_place{};
    if (g)
      g->markers.clear();
    return;
  }
  if (g && which == VIEW_FULL_SPAN)
  {
    g->full_span();
    return;
  }
  if (g && which == VIEW_AUTO_Y)
  {
    g->auto_y_range();
    return;
  }
  // Without a graph the view buttons also arrive here, and done is false for them, so they sound
  // the rejection just like a peak that was not found.
  bool done = g && which <= MARKER_NEXT_PEAK &&
              (which == MARKER_PEAK ? g->markers.peak(*g) : g->markers.next_peak(*g));
  display* d = get_display();
  if (!done && d)
    d->beep_entry_rejected();
}

bool menu_graph_select::shown(window* w)
{
  // Has to come first: for types without a reference list that pointer is null too, and a null w
  // would match it below.
  if (!w)
    return false;
  if (w == reference_list)
    return is_transfer_type(config.type);
  if (w == averaging_list)
    return !is_time_type(config.type);
  return true;
}

// Measures all widgets first, because the columns and the panel behind them depend on the sizes,
// then fills the panel and draws the widgets on top. Lists a type does not have keep size 0 or are
// skipped.
void menu_graph_select::draw()
{
  float s = display_scale();
  int u = (int)(13 * s);
  float H = 1080 * s;
  int full = (int)(H - 2 * u);
  int tw, th, fw = 0, fh = 0, sw, sh, xw, xh, yw, yh, aw, ah, bw, bh, rw = 0, rh = 0, vw, vh;
  type_list->layout(&tw, &th, full, s);
  if (reference_list)
    reference_list->layout(&fw, &fh, full, s);
  sources_list->layout(&sw, &sh, full, s);
  x_units_list->layout(&xw, &xh, full, s);
  // Y units and averaging share the right column, two thirds and one third of the height. At scale
  // 1 they may take 694 and 334 pixels, which with four margins of 13 makes 1080.
  y_units_list->layout(&yw, &yh, (int)(2 * H / 3 - 2 * u), s);
  averaging_list->layout(&aw, &ah, (int)(H / 3 - 2 * u), s);
  if (readout_list)
    readout_list->layout(&rw, &rh, (int)(H / 3 - 2 * u), s);
  // The buttons copy the size the type list settled on, so its layout has to run before this.
  delete_button->font_size = type_list->font_size;
  delete_button->preferred_size(&bw, &bh, full, s);
  save_button->font_size = type_list->font_size;
  save_button->preferred_size(&vw, &vh, full, s);
  int mw[GRAPH_BUTTONS], mh[GRAPH_BUTTONS], markers_h = 0, view_h = 0;
  for (int i = 0; i < GRAPH_BUTTONS; i++)
  {
    marker_buttons[i]->font_size = type_list->font_size;
    marker_buttons[i]->preferred_size(&mw[i], &mh[i], full, s);
    (i < MARKER_BUTTONS ? markers_h : view_h) += mh[i] + 2 * u;
  }

  bool transfer = is_transfer_type(config.type);
  int type_x = 2 * u, from_x = 4 * u + tw;
  int sources_x = transfer ? 6 * u + tw + fw : 4 * u + tw;
  int x_x = sources_x + sw + 2 * u;
  int y_x = x_x + xw + 2 * u;
  // "Readout" goes under "Averaging". The marker buttons go under the source and unit lists:
  // under "Delete" and "Save" they ran off the screen once the waterfalls joined the types.
  int lists_h = std::max({fh, sh, xh});
  int markers_x = transfer ? from_x : sources_x;
  int markers_w = x_x + xw - markers_x;
  int content = std::max({yh + ah + 2 * u + (readout_list ? rh + 2 * u : 0), th + bh + vh + 6 * u,
                          lists_h + 4 * u + markers_h});
  // The markers' column, then the view's beside it.
  int markers_column = 0, view_column = 0;
  for (int i = 0; i < GRAPH_BUTTONS; i++)
    (i < MARKER_BUTTONS ? markers_column : view_column) =
        std::max(i < MARKER_BUTTONS ? markers_column : view_column, mw[i]);
  // Side by side where the lists above leave room for both, else one under the other.
  bool side_by_side = markers_column + 2 * u + view_column <= markers_w;
  // The marker column takes up the spare width so that the view column ends flush with the X
  // units. With 400 pixels available, a gap of 26 and a view column of 120, it becomes 254 wide.
  if (side_by_side)
    markers_column = markers_w - 2 * u - view_column;
  else
    markers_h += view_h;
  int right = y_x + std::max({yw, aw, rw});

  clear(background);
  // Kept beyond drawing: handle_event uses this rectangle to tell a press on the panel from one
  // outside it.
  widgets_x = u;
  widgets_y = u;
  widgets_w = right;
  widgets_h = content + 2 * u;
  fill_rounded_rectangle(GRAPH_SETUP_PANEL_COLOR, widgets_x, widgets_y, widgets_w, widgets_h, 20);

  display* d = get_display();
  auto place = [&](window* w, int x, int y, int ww, int hh) {
    if (!w)
      return;
    // A hidden widget is moved to the display's far corner, where its old position can no longer
    // take a press, and its flags are cleared so that it does not ask to be drawn there.
    if (!shown(w))
    {
      w->set_geometry(d->width, d->height, ww, hh);
      w->needs_redraw = false;
      w->changed = false;
      return;
    }
    w->set_geometry(x, y, ww, hh);
    w->draw();
  };
  place(type_list, type_x, 2 * u, tw, th);
  place(reference_list, from_x, 2 * u, fw, fh);
  place(sources_list, sources_x, 2 * u, sw, sh);
  place(x_units_list, x_x, 2 * u, xw, xh);
  place(y_units_list, y_x, 2 * u, yw, yh);
  place(averaging_list, y_x, yh + 4 * u, aw, ah);
  place(readout_list, y_x, yh + ah + 6 * u, rw, rh);
  place(delete_button, 2 * u + (tw - bw) / 2, 4 * u + th, bw, bh);
  place(save_button, 2 * u + (tw - vw) / 2, 6 * u + th + bh, vw, vh);
  // The next free height of each column. When the columns are not side by side, all buttons go
  // through the first one and so stand one under the other.
  int below[2] = {4 * u + lists_h, 4 * u + lists_h};
  for (int i = 0; i < GRAPH_BUTTONS; i++)
  {
    int column = i < MARKER_BUTTONS || !side_by_side ? 0 : 1;
    int x = column == 1    ? markers_x + markers_column + 2 * u + (view_column - mw[i]) / 2
            : side_by_side ? markers_x + std::max(0, (markers_column - mw[i]) / 2)
                           : markers_x + std::max(0, (markers_w - mw[i]) / 2);
    place(marker_buttons[i], x, below[column], mw[i], mh[i]);
    below[column] += mh[i] + 2 * u;
  }
  needs_redraw = false;
  changed = true;
}

// Passes the event to the delete button, then to the other widgets, and afterwards decides whether
// the page may let go of the display. The flag is local, and the previous one is saved so that a
// nested call can report a deletion to the outer call.
bool menu_graph_select::handle_event(event* e)
{
  bool deleted = false;
  bool* outer_flag = deleted_flag;
  deleted_flag = &deleted;
  // The choices may rebuild the lists or delete the whole entry: after each
  // one, nothing of it is touched unless it still exists.
  bool taken = delete_button->handle_event(e);
  if (!deleted && !taken)
    taken = multiwindow::handle_event(e);
  // No member may be read here, only locals. The outer call is told as well, because it works on
  // the same destroyed object.
  if (deleted)
  {
    if (outer_flag)
      *outer_flag = true;
    return true;
  }
  deleted_flag = outer_flag;

  if (sources_list->count_selected() > 0)
  {
    screen->release_events(this);
    return taken;
  }
  screen->capture_events(this);
  // Only a press that no widget took is answered, so moves and releases make no sound.
  if (e->type == EVENT_PRESS && !taken)
  {
    screen->beep_entry_rejected();
    // In 64 bits: a browser may send any 32-bit position.
    point o = absolute_origin();
    int64_t rx = int64_t{e->position[0].x} - o.x, ry = int64_t{e->position[0].y} - o.y;
    bool inside = rx >= widgets_x && rx < widgets_x + widgets_w && ry >= widgets_y &&
                  ry < widgets_y + widgets_h;
    if (inside)
    {
      // The two ways out, choosing a source or deleting the entry, are hinted for twice as many
      // frames as the remaining lists.
      sources_list->hint_frames = 100;
      delete_button->hint_frames = 100;
      for (multiselect* l :
           {(multiselect*)type_list, (multiselect*)reference_list, (multiselect*)x_units_list,
            (multiselect*)y_units_list, (multiselect*)averaging_list, (multiselect*)readout_list})
        if (l)
          l->hint_frames = 50;
    }
    else
    {
      are_you_sure_show(screen, "Please select sources to graph, or delete the graph.", nullptr,
                        "OK", nullptr, nullptr, nullptr, nullptr);
    }
  }
  // While no source is chosen every event counts as taken, so nothing behind this page reacts to
  // it.
  return true;
}
