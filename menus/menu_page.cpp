/*
 * Walks the page's child widgets to repaint them or to draw their touch hints, skipping those that
 * shown() leaves out.
 */
#include "menus/menu_page.h"

bool menu_page::shown(window*)
{
  return true;
}

void menu_page::update()
{
  if (!changed)
    return;
  // Cleared before the widgets run, so a change flagged while they repaint is kept for the next
  // update.
  changed = false;
  update_shown_widgets();
}

void menu_page::update_shown_widgets()
{
  for (ListElement<window>* e = children->head; e; e = e->next_element())
  {
    window* child = e->item;
    if (!shown(child))
      continue;
    if (child->needs_redraw)
      child->draw();
    if (child->changed)
      child->update();
  }
}

void menu_page::draw_touch_hints()
{
  for (ListElement<window>* e = children->head; e; e = e->next_element())
    if (shown(e->item))
      e->item->draw_touch_hints();
}

bool menu_page::handle_event(event* e)
{
  return multiwindow::handle_event(e);
}
