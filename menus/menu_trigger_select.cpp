/*
 * Builds a page with a list of the type 0 converter sources plus a free-run item, beside a number
 * box for the trigger level. A choice in the list arrives through the connection and is written to
 * the global trigger_source, while the number box is given the address of trigger_level. Drawing
 * measures both widgets first and then sizes the panel around them.
 */
#include "menus/menu_trigger_select.h"

#include <algorithm>
#include <cstdio>

#include "core/converter_numbering.h"
#include "core/trigger.h"
#include "data/graph_config.h"
#include "menus/converter_menu_support.h"

int32_t trigger_list_count = 0;

static bool on_trigger_source_selected(multiselect*, selection_changed_event e,
                                       menu_trigger_select*, int, int* result)
{
  int i = e.index;
  // The last item is free run, stored as -1. With four converters the list holds five items:
  // indexes 0 to 3 are stored as they are, while 4 or a negative index becomes -1.
  trigger_source = (i >= 0 && i < trigger_list_count - 1) ? i : -1;
  *result = 0;
  return true;
}

menu_trigger_select::menu_trigger_select(const char* title_text, color background_)
    : menu_page(title_text, background_)
{
  source_list = new select_one("Trigger Source", CONVERTER_MENU_PANEL_COLOR);
  trigger_list_count = 0;
  for (int k = 0; k < num_hardware_data_sources; k++)
  {
    const hardware_data_source& s = hardware_data_sources[k];
    if (s.type != 0)
      continue;
    // Counts only the type 0 sources, so it can differ from k. trigger_source holds this index,
    // not the source number.
    int i = trigger_list_count;
    color c = source_color(s.source_number);
    source_list->add_item(source_label(s.source_number), trigger_source == i, false);
    source_list->set_item_text_color(i, c);
    source_list->set_item_selected_text_color(i, c);
    source_list->set_item_selected_color(i, half_brightness(c));
    trigger_list_count++;
  }
  // The count covers just the converters at this point, so a stored value outside them becomes -1
  // before the free-run item tests for it.
  if (trigger_source < 0 || trigger_source >= trigger_list_count)
    trigger_source = -1;
  int free_run = trigger_list_count;
  source_list->add_item("Free Run", trigger_source == -1, false);
  source_list->set_item_text_color(free_run, 0);
  source_list->set_item_selected_text_color(free_run, 0);
  source_list->set_item_selected_color(free_run, 0x7BEF);
  trigger_list_count++;

  source_connection =
      new connection<multiselect, selection_changed_event, menu_trigger_select, int, int>(
          this, 0, on_trigger_source_selected);
  connect(source_list, source_connection);

  level_box = new number_box("Trigger Level", &trigger_level, y_axis_scales, num_y_axis_scales, 0,
                             35, 20, -32768, 32767, 20, 0xFFFF, CONVERTER_MENU_PANEL_COLOR);
  add(source_list, true);
  add(level_box, true);
}

menu_trigger_select::~menu_trigger_select()
{
  delete source_connection;
  delete_child(source_list);
}

void menu_trigger_select::on_select()
{
  request_redraw();
  if (parent)
    parent->request_redraw();
}

void menu_trigger_select::draw()
{
  float s = display_scale();
  int u = (int)(13 * s);
  unit = u;
  int available = (int)(1080 * s - u - u);
  int lw, lh, bw, bh;
  source_list->layout(&lw, &lh, available, s);
  level_box->layout(&bw, &bh, available, s);
  int H = std::max(lh, bh);
  if (u == 0)
    printf("x is zero");
  if (lw == 0)
    printf("y is zero");
  if (bw == 0)
    printf("w is zero");
  if (u == 0)
    printf("h is zero");
  if (H == 0)
    printf("h is zero");
  clear(background);
  // One unit of padding lies around and between the widgets: at scale 1, u is 13, the list starts
  // at 26, the box at 39 + lw, and the panel ends at 52 + lw + bw.
  fill_rounded_rectangle(CONVERTER_MENU_PANEL_COLOR, u, u, 3 * u + lw + bw, H + 2 * u,
                         (int)(20 * s));
  list_x = 2 * u, list_y = 2 * u, list_w = lw, list_h = lh;
  box_x = 3 * u + lw, box_y = 2 * u, box_w = bw, box_h = bh;
  source_list->set_geometry(list_x, list_y, lw, lh);
  source_list->draw();
  level_box->set_geometry(box_x, box_y, bw, bh);
  level_box->draw();
  needs_redraw = false;
  // Makes the next update() visit the widgets, which may have changes of their own to repaint.
  changed = true;
}
