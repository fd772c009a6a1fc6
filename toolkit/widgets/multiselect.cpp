/*
 * Runs a touch list whose item state lives in parallel arrays, and a variant that moves a single
 * selection. layout derives font, pitch and margins from the available height and stores that
 * height for draw, so it has to be called before the first draw. draw paints the panel and title,
 * and update adds the items whenever changed is set. A touch goes from handle_event to select_item
 * or deselect_item, which change the state, mark the list and signal the receivers; select_one
 * overrides these two.
 */
#include "toolkit/widgets/multiselect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "toolkit/display.h"
#include "toolkit/widgets/widget_support.h"

multiselect::multiselect(const char* title_text, int max_selected_, color background_)
    : window(background_)
{
  snprintf(title, sizeof title, "%s", title_text ? title_text : "");
  item_count = 0;
  panel_color = COLOR_DARK_GREY;
  disabled_text_color = COLOR_GREY;
  title_color = COLOR_WHITE;
  // A value of -1 means no limit. Only handle_event enforces it, so add_item and select_item can
  // go past it.
  max_selected = max_selected_;
  available_height = 0;
  font_size = 16;
  hint_frames = 0;
  margin = margin_fifth = title_height = item_pitch = item_box_width = text_offset = 0;
  highlight_x = highlight_height = highlight_width = corner = 0;
  for (int i = 0; i < MAX_ITEMS; i++)
  {
    item_text[i][0] = 0;
    item_selected[i] = false;
    item_disabled[i] = false;
    item_text_color[i] = COLOR_LIGHT_GREY;
    item_selected_text_color[i] = COLOR_WHITE;
    item_selected_color[i] = COLOR_GREY;
  }
}

// Does not check for room; both add_item versions do that first. A disabled item is stored as
// unselected whatever the caller asked for.
void multiselect::store_item(const char* text, bool selected, bool disabled)
{
  int i = item_count;
  snprintf(item_text[i], sizeof item_text[i], "%s", text ? text : "");
  item_selected[i] = selected && !disabled;
  item_disabled[i] = disabled;
  item_text_color[i] = COLOR_LIGHT_GREY;
  item_selected_text_color[i] = COLOR_WHITE;
  item_selected_color[i] = COLOR_GREY;
  item_count++;
}

void multiselect::add_item(const char* text, bool selected, bool disabled)
{
  // The arrays have a fixed size, so a 21st item stops the program rather than writing past their
  // end.
  if (item_count >= MAX_ITEMS)
  {
    printf("Error: adding more items to multiselect than it will hold.\n");
    fflush(stdout);
    abort();
  }
  store_item(text, selected, disabled);
}

void multiselect::set_item_text_color(int i, color c)
{
  if (i < 0 || i >= item_count)
  {
    printf("ERROR: setting text color of nonexistent item %d in multiselect\n", i);
    fflush(stdout);
    abort();
  }
  // Only stored: the list is not marked changed, so the colour appears when the items are next
  // painted.
  item_text_color[i] = c;
}

void multiselect::set_item_selected_text_color(int i, color c)
{
  if (i < 0 || i >= item_count)
  {
    printf("ERROR: setting selected text color of nonexistent item %d in multiselect\n", i);
    fflush(stdout);
    abort();
  }
  item_selected_text_color[i] = c;
}

void multiselect::set_item_selected_color(int i, color c)
{
  if (i < 0 || i >= item_count)
  {
    printf("ERROR: setting color of nonexistent item in multiselect\n");
    fflush(stdout);
    abort();
  }
  item_selected_color[i] = c;
}

void multiselect::set_title(const char* text)
{
  snprintf(title, sizeof title, "%s", text ? text : "");
}

int multiselect::count_selected()
{
  int n = 0;
  for (int i = 0; i < item_count; i++)
    n += item_selected[i] ? 1 : 0;
  return n;
}

int multiselect::item_width(int i)
{
  // Measures with the current font_size, so layout has to settle that before it asks for widths.
  set_font_size(font_size);
  return text_width(item_text[i]);
}

void multiselect::send_item(int i, bool selected)
{
  selection_changed_event e;
  e.index = i;
  e.text = item_text[i];
  e.selected = selected;
  send_signal(e);
}

void multiselect::select_item(int i)
{
  // Returning early for an item already selected means receivers hear only of real changes.
  if (i < 0 || i >= item_count || item_selected[i] || item_disabled[i])
    return;
  item_selected[i] = true;
  // The state is updated before the signal goes out, so a receiver that calls count_selected gets
  // the new number.
  mark_changed();
  send_item(i, true);
}

void multiselect::deselect_item(int i)
{
  if (i < 0 || i >= item_count || !item_selected[i])
    return;
  item_selected[i] = false;
  mark_changed();
  send_item(i, false);
}

// Works from the height to a font and then to a size. With A = 1000, s = 1 and 8 items, M = 20,
// per = 120, f = 90 and the font is capped at 35. The pitch is then min(46, 120) = 46, a title
// takes 35 + 4 = 39, and *h = 39 + 20 + 368 + 20 = 447.
void multiselect::layout(int* w, int* h, int A, float s)
{
  available_height = A;
  int k = std::clamp((int)(A / s * 3 / 100), 10, 20);
  int M = (int)(k * s);
  int B = A - 2 * M;
  int per = item_count > 0 ? B / item_count : 0;
  // The second term keeps the text from shrinking with the item count: 40 items' worth of
  // squeezing still leaves A / 25.
  int f = std::max(per * 3 / 4, A / 25);
  int g = std::clamp((int)(f / s), 10, 35);
  font_size = (int)(g * s);

  set_font_size(font_size);
  int widest = 0;
  for (int i = 0; i < item_count; i++)
    widest = std::max(widest, item_width(i));
  text_offset = 0;
  if (title[0])
  {
    // Set again because item_width is virtual and an override may leave another font in place.
    set_font_size(font_size);
    int T = text_width(title);
    if (T > widest)
    {
      // A title wider than the items widens the list, and the items move in by half the
      // difference: 300 against 200 gives an offset of 50.
      text_offset = (T - widest) / 2;
      widest = T;
    }
  }
  *w = widest + 2 * M;
  item_pitch = font_size * 4 > 41 ? std::min(font_size * 4 / 3, per) : 14;
  margin = M;
  margin_fifth = M / 5;
  title_height = title[0] ? font_size + M / 5 : 0;
  *h = title_height + M + item_pitch * item_count + M;
}

float multiselect::display_scale()
{
  display* d = get_display();
  return std::min(d->width / 1920.0f, d->height / 1080.0f);
}

void multiselect::draw()
{
  int w, h;
  layout(&w, &h, available_height, display_scale());
  width = w;
  // After a height change this pass only stores the new geometry. Painting waits for a draw that
  // finds the two heights equal.
  if (h != height)
  {
    set_geometry(x_offset, y_offset, w, h);
    return;
  }
  item_box_width = width - 2 * margin;
  corner = width / 20;
  // The highlight sticks out a fifth of the margin on each side of the item box: margin 20 puts it
  // at 16 and makes it 8 wider.
  highlight_x = margin - margin_fifth;
  highlight_height = font_size + 2 * margin_fifth;
  highlight_width = item_box_width + 2 * margin_fifth;
  clear(background);
  fill_rounded_rectangle(panel_color, 0, title_height, width, height - title_height, corner);
  if (title[0])
  {
    set_font_size(font_size);
    draw_text(title, title_color, width / 2, 0, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_TOP);
  }
  needs_redraw = false;
  // The panel has just covered the items, and this makes update paint them again.
  changed = true;
}

void multiselect::update()
{
  if (!changed)
    return;
  for (int i = 0; i < item_count; i++)
    draw_item(i);
  changed = false;
}

void multiselect::draw_item(int i)
{
  int y = margin + title_height + item_pitch * i;
  if (item_selected[i])
  {
    fill_rounded_rectangle(item_selected_color[i], highlight_x, y, highlight_width,
                           highlight_height, corner);
  }
  else
  {
    // Wipes a highlight left from before, with a pixel to spare at the left, right and top.
    fill_rectangle(panel_color, point{highlight_x - 1, y - 1},
                   point{highlight_x + highlight_width + 1, y + highlight_height});
  }
  color c = item_selected[i]   ? item_selected_text_color[i]
            : item_disabled[i] ? disabled_text_color
                               : item_text_color[i];
  set_font_size(font_size);
  draw_text(item_text[i], c, margin + text_offset, y + item_pitch / 2, DRAW_TEXT_Y_CENTER);
}

bool multiselect::handle_event(event* e)
{
  if (e->type != EVENT_PRESS)
    return false;
  point origin = absolute_origin();
  int rx = e->position[0].x - origin.x;
  int ry = e->position[0].y - origin.y;
  for (int i = 0; i < item_count; i++)
  {
    if (item_disabled[i])
      continue;
    int dx = rx - margin;
    // With margin 20, title height 39 and pitch 46, the rows start at 59, so ry = 110 is 5 pixels
    // into item 1.
    int dy = ry - margin - title_height - item_pitch * i;
    if (dx < 0 || dx >= item_box_width || dy < 0 || dy >= item_pitch)
      continue;
    get_display()->beep_touch_recognized();
    ignore_rest_of_touch();
    // Tested before the limit, so a full list can still be reduced. In select_one the call does
    // nothing, and the touch is taken without a change.
    if (item_selected[i])
    {
      deselect_item(i);
      return true;
    }
    // Not taken: the display answers with the rejected beep and the hints.
    if (max_selected != -1 && count_selected() >= max_selected)
      return false;
    select_item(i);
    return true;
  }
  return false;
}

void multiselect::outline_item(int i)
{
  int y = margin + title_height + item_pitch * i;
  draw_outline(this, highlight_x, y, highlight_width, highlight_height);
}

void multiselect::draw_touch_hints()
{
  if (!show_touch_areas && hint_frames <= 0)
    return;
  if (hint_frames > 0)
    hint_frames--;
  // Once the limit is reached only the selected items are outlined, since only they still react.
  bool more_allowed = max_selected == -1 || count_selected() < max_selected;
  for (int i = 0; i < item_count; i++)
  {
    if (more_allowed || item_selected[i])
      outline_item(i);
  }
}

select_one::select_one(const char* title_text, color background_)
    : multiselect(title_text, -1, background_)
{}

// Hides the base version rather than overriding it, so a call through a multiselect pointer would
// skip the rule below. The first enabled item is selected unasked: after a disabled A, adding B
// selects B, and adding an enabled C as selected moves the selection to C.
void select_one::add_item(const char* text, bool selected, bool disabled)
{
  if (item_count >= MAX_ITEMS)
  {
    printf("Error: adding more items to select_one than it will hold.\n");
    fflush(stdout);
    abort();
  }
  bool enabled_before = false;
  for (int i = 0; i < item_count; i++)
    enabled_before |= !item_disabled[i];
  if (selected)
  {
    for (int i = 0; i < item_count; i++)
      item_selected[i] = false;
  }
  store_item(text, !disabled && (selected || !enabled_before), disabled);
}

// Moves the selection without a signal, for callers that set the state themselves; select_item
// adds the signal.
void select_one::set_selected(int i)
{
  if (i < 0 || i >= item_count || item_disabled[i] || item_selected[i])
    return;
  for (int k = 0; k < item_count; k++)
    item_selected[k] = false;
  item_selected[i] = true;
  mark_changed();
}

void select_one::select_item(int i)
{
  // Repeats the test in set_selected, which does not report whether it did anything. Without it, a
  // refused request would still be signalled.
  if (i < 0 || i >= item_count || item_disabled[i] || item_selected[i])
    return;
  set_selected(i);
  send_item(i, true);
}

// Left empty so that touching the selected item cannot leave the list without a selection.
void select_one::deselect_item(int) {}

int select_one::get_selected()
{
  for (int i = 0; i < item_count; i++)
  {
    if (item_selected[i])
      return i;
  }
  printf("ERROR:  No item selected in select_one!  Ignoring.\n");
  // Also the answer for an empty list, so 0 does not prove that item 0 is selected.
  return 0;
}

void select_one::draw_touch_hints()
{
  if (!show_touch_areas && hint_frames <= 0)
    return;
  if (hint_frames > 0)
    hint_frames--;
  for (int i = 0; i < item_count; i++)
  {
    // Outlines just the items whose touch would move the selection.
    if (!item_selected[i] && !item_disabled[i])
      outline_item(i);
  }
}
