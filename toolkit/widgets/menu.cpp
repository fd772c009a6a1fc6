/*
 * Lays out, paints and operates a nested tab menu. draw fits the tabs to the height, stores each
 * child's tab rectangle and hands the area on the right to the selected child, which does the same
 * for its own children. update paints from those stored values and handle_event tests touches
 * against them, so a layout must come before either. A press travels down the chain of open
 * children until a tab takes it.
 */
#include "toolkit/widgets/menu.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/display.h"
#include "toolkit/widgets/widget_support.h"

menu::menu(const char* title_text, color background_) : multiwindow(background_)
{
  tab_column_color = COLOR_DARK_GREY;
  tab_highlight_color = COLOR_GREY;
  submenu_text_color = COLOR_WHITE;
  selected_text_color = COLOR_LIGHT_GREY;
  action_text_color = COLOR_SOFT_GREEN;
  empty_text_color = COLOR_DIM_GREY;
  min_tab_bottom = 0;
  tabs_top = 0;
  tab_font_size = 16;
  tab_pitch = 14;
  // Means that no entry is open.
  selected = -1;
  selectable = true;
  snprintf(title, sizeof title, "%s", title_text ? title_text : "");
  unit = 0;
  column_width = 0;
  content_x = 0;
  column_bottom = 0;
}

float menu::display_scale()
{
  display* d = get_display();
  return std::min(d->width / 1920.0f, d->height / 1080.0f);
}

menu* menu::child_at(int index)
{
  int i = 0;
  for (ListElement<window>* e = children->head; e; e = e->next_element(), i++)
  {
    // The casts from window to menu hold only while every child is a menu, so children must come
    // in through add_item.
    if (i == index)
      return static_cast<menu*>(e->item);
  }
  return nullptr;
}

void menu::add_item(menu* item)
{
  // child_count is still the old count here, which is the index the new entry will get. The first
  // selectable entry thus starts open, without a call to on_select.
  if (item->selectable && selected == -1)
    selected = child_count;
  add(item, false);
}

int menu::tab_text_width(int font_size)
{
  set_font_size(font_size);
  return text_width(title);
}

void menu::select(int index)
{
  menu* item = index >= 0 ? child_at(index) : nullptr;
  if (!item)
    return;
  // An entry that is not selectable skips this block: its on_select runs while the open entry
  // stays open.
  if (item->selectable)
  {
    deselect();
    selected = index;
    // With nothing open before, no one else asks for the layout that places
    // the newly opened entry.
    request_redraw();
  }
  item->on_select();
  item->request_redraw();
}

void menu::deselect()
{
  if (selected == -1)
    return;
  menu* item = child_at(selected);
  if (item)
    item->on_deselect();
  // Cleared after on_deselect, so during that call the menu still names the entry that is closing.
  selected = -1;
  request_redraw();
}

void menu::on_select() {}

void menu::on_deselect() {}

void menu::draw()
{
  float s = display_scale();
  int u = (int)(s * 20);
  unit = u;
  int n = child_count;
  // The loop below only moves the tabs down, so they return to the top margin when the parent is
  // being laid out again and has set a new min_tab_bottom.
  if (parent && parent->needs_redraw)
    tabs_top = u;
  int bottom;
  // Moves the column down one pitch at a time until it reaches the parent tab that opened it. With
  // s = 1, u = 20 and 4 tabs, the font is 43, the pitch 57 and the bottom 268. If min_tab_bottom
  // is 300, the bottom must reach 357, so tabs_top goes from 20 to 77 and then 134, where the
  // bottom is 382.
  for (;;)
  {
    int available = (int)(s * 1080 - tabs_top - u);
    int per = n > 0 ? available / n : 0;
    int f = per * 3 > 175 ? 43 : per * 3 / 4;
    tab_font_size = (int)(f * s);
    tab_pitch = tab_font_size * 4 > 41 ? std::min(tab_font_size * 4 / 3, per) : 14;
    bottom = tabs_top + n * tab_pitch + 2 * (u / 2);
    if (bottom >= min_tab_bottom + tab_pitch)
      break;
    tabs_top += tab_pitch;
  }
  column_bottom = bottom;
  clear(background);

  int widest = 0;
  for (ListElement<window>* e = children->head; e; e = e->next_element())
  {
    widest = std::max(widest, static_cast<menu*>(e->item)->tab_text_width(tab_font_size));
  }
  // The three units are the margin left of the column and the padding on both sides of the text.
  // With u = 20 and a widest title of 200, the column ends at 260 and the content starts at 280.
  column_width = widest + 3 * u;
  content_x = column_width + u;

  int y = tabs_top + u / 2;
  int i = 0;
  for (ListElement<window>* e = children->head; e; e = e->next_element(), i++)
  {
    menu* item = static_cast<menu*>(e->item);
    item->tab.parent = this;
    item->tab.x_offset = 2 * u;
    item->tab.y_offset = y;
    item->tab.width = column_width - 2 * u;
    item->tab.height = tab_pitch;
    if (i == selected)
    {
      // Gives the child the height of its own tab, so that its column reaches at least that far
      // down.
      item->min_tab_bottom = y;
      item->set_geometry(content_x, 0, width - content_x, height);
      item->draw();
    }
    y += tab_pitch;
  }
  // Cleared only now because the open child's draw, called above, reads this flag through its
  // parent.
  needs_redraw = false;
  changed = true;
}

void menu::update()
{
  if (child_count == 0)
    return;
  int u = unit;
  int C = column_width;
  fill_rounded_rectangle(tab_column_color, u, tabs_top, C - u, column_bottom - tabs_top,
                         (C - u) / 20);
  int i = 0;
  for (ListElement<window>* e = children->head; e; e = e->next_element(), i++)
  {
    menu* item = static_cast<menu*>(e->item);
    if (i == selected)
    {
      if (item->needs_redraw)
        item->draw();
      item->update();
      // Comes after the child has painted, because the arrow of a highlighted tab reaches into the
      // child's area and would be covered otherwise.
      item->draw_tab(tab_font_size, item->child_count > 0);
    }
    else
    {
      item->draw_tab(tab_font_size, false);
    }
  }
}

void menu::draw_tab(int font_size, bool highlighted)
{
  // The tab lies in the parent's coordinates, so all painting goes to the parent, which must
  // itself be a menu.
  menu* P = static_cast<menu*>(parent);
  if (!P)
    return;
  int uP = P->unit;
  int u = uP;
  int x = tab.x_offset;
  int y = tab.y_offset;
  int w = tab.width;
  int h = tab.height;
  if (highlighted)
  {
    P->fill_rounded_rectangle(tab_highlight_color, x - uP + uP / 5, y, w + uP - 2 * (uP / 5), h,
                              h / 5);
    // q is about 0.35 of the corner radius and q2 about half of q: h = 57 gives c = 11, q = 3 and
    // q2 = 1. The triangle is q shorter than the tab, and its base starts q + 1 inside the right
    // edge, so arrow and rounded box join without a gap.
    int c = h / 5;
    int k = c * 1414;
    int q = k / 4000;
    int q2 = k / 8000;
    int E = x + w - uP / 5 - q - 1;
    P->draw_triangle(tab_highlight_color, E, y + q2, E, y + q2 + h - q, E + uP + uP / 5 + q + u,
                     y + q2 + (h - q) / 2.0f);
  }
  P->set_font_size(font_size);
  color c;
  if (!selectable)
  {
    c = action_text_color;
  }
  else if (child_count > 0)
  {
    c = highlighted ? selected_text_color : submenu_text_color;
  }
  else
  {
    c = empty_text_color;
  }
  P->draw_text(title, c, x, y + h / 2, DRAW_TEXT_Y_CENTER);
}

bool menu::handle_event(event* e)
{
  if (e->type != EVENT_PRESS)
    return true;
  point origin = absolute_origin();
  int rx = e->position[0].x - origin.x;
  int ry = e->position[0].y - origin.y;
  int i = 0;
  for (ListElement<window>* el = children->head; el; el = el->next_element(), i++)
  {
    menu* item = static_cast<menu*>(el->item);
    // An empty submenu cannot be opened by touch, and its dim title shows that.
    if (item->selectable && item->child_count == 0)
      continue;
    int tx = rx - item->tab.x_offset;
    int ty = ry - item->tab.y_offset;
    if (tx >= 0 && tx < item->tab.width && ty >= 0 && ty < item->tab.height)
    {
      // The tab is already open: the press is taken without a beep or a new layout.
      if (i == selected)
        return true;
      get_display()->beep_touch_recognized();
      // The action may change this menu's entries: nothing here is used after it.
      select(i);
      return true;
    }
    if (i == selected)
    {
      int cx = rx - item->x_offset;
      int cy = ry - item->y_offset;
      if (cx > 0 && cx < item->width && cy > 0 && cy < item->height)
      {
        // The event is passed on unchanged, since the child works out its own origin.
        return item->handle_event(e);
      }
    }
  }
  return false;
}

void menu::draw_touch_hints()
{
  int u = unit;
  menu* open = nullptr;
  int i = 0;
  for (ListElement<window>* e = children->head; e; e = e->next_element(), i++)
  {
    menu* item = static_cast<menu*>(e->item);
    if (i == selected)
    {
      open = item;
      continue;
    }
    if (!show_touch_areas)
      continue;
    if (item->selectable && item->child_count == 0)
      continue;
    // Follows the box that draw_tab would highlight: a tab at 40 with width 220 and u = 20 is
    // outlined from 24 to 254.
    float x0 = item->tab.x_offset + u / 5 - u;
    float x1 = item->tab.x_offset + item->tab.width - u / 5 - 2;
    float y0 = item->tab.y_offset;
    float y1 = item->tab.y_offset + item->tab.height - 2;
    draw_line(TOUCH_AREA_COLOR, x0, y0, x1, y0);
    draw_line(TOUCH_AREA_COLOR, x0, y0, x0, y1);
    draw_line(TOUCH_AREA_COLOR, x1, y0, x1, y1);
    draw_line(TOUCH_AREA_COLOR, x0, y1, x1, y1);
  }
  // Called even when show_touch_areas is off here, which leaves the decision to the child.
  if (open)
    open->draw_touch_hints();
}

menu_action::menu_action(const char* title_text, action_function action_, void* argument_)
    : menu(title_text, 0)
{
  // Keeps add_item and select from making this the open entry, so touching it runs the action and
  // changes no selection.
  selectable = false;
  action = action_;
  argument = argument_;
}

void menu_action::on_select()
{
  // The second argument is 1 for select and 0 for deselect. The pointer is called without a test,
  // so it must not be null.
  action(this, 1, argument);
}

void menu_action::on_deselect()
{
  action(this, 0, argument);
}
