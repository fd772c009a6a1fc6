/*
 * Runs a set of child windows as one: draw repaints the background and has the layout plan place
 * and draw the children, update repaints just those that ask for it, and events go to the children
 * from the last added down. Adding and removing keep child_count equal to the length of the list.
 * Deleting a child calls back into forget_deleted_child, so the deleting methods rely on the list
 * unlinking the child first.
 */
#include "toolkit/multiwindow.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/layout_plan.h"

multiwindow::multiwindow(color background)
    : window(background), children(new List<window>), layout(new layout_plan)
{}

multiwindow::~multiwindow()
{
  // Children unhook from us while the list is cleared; they find no element.
  delete children;
  children = nullptr;
  delete layout;
  layout = nullptr;
  child_count = 0;
}

void multiwindow::draw()
{
  clear(background);
  layout->plan(0, 0, width, height, 10, 10, *children, aspect_width, aspect_height, keep_aspect);
  needs_redraw = false;
  changed = true;
}

// Never clears its own `changed`: later updates keep descending into it.
void multiwindow::update()
{
  if (!changed)
    return;
  for (ListElement<window>* e = children->head; e; e = e->next_element())
  {
    window* child = e->item;
    // Drawn first: a child that is itself a multiwindow sets changed in draw, so the update below
    // then reaches its own children.
    if (child->needs_redraw)
      child->draw();
    if (child->changed)
      child->update();
  }
}

void multiwindow::draw_touch_hints()
{
  for (ListElement<window>* e = children->head; e; e = e->next_element())
    e->item->draw_touch_hints();
}

void multiwindow::tick()
{
  for (ListElement<window>* e = children->head; e; e = e->next_element())
    e->item->tick();
}

bool multiwindow::handle_event(event* e)
{
  ListElement<window>* prev;
  for (ListElement<window>* el = children->tail; el; el = prev)
  {
    // Taken first: a child may delete itself while handling the event.
    prev = el->prev_element();
    window* child = el->item;
    // A child that is hit but returns false lets the event fall through to the one below it.
    if (child->hit(e) && child->handle_event(e))
      return true;
  }
  return false;
}

int multiwindow::add(window* child, bool no_redraw)
{
  if (child->parent)
  {
    printf("Re-adding window already added.\n");
    fflush(stdout);
    abort();
  }
  children->append(new ListElement<window>(child, 1));
  child_count++;
  child->parent = this;
  if (!no_redraw)
    request_redraw();
  return child_count;
}

void multiwindow::remove(window* child)
{
  ListElement<window>* e = children->find(child);
  if (!e)
    return;
  // Without this, deleting the element would delete the window too.
  e->owns = 0;
  children->remove_element(e);
  child_count--;
  request_redraw();
  child->parent = nullptr;
}

void multiwindow::forget_deleted_child(window* child)
{
  remove(child);
}

void multiwindow::delete_child(window* child)
{
  if (!children->find(child))
    return;
  // The dying child's call to forget_deleted_child finds no entry any more, so the count drops
  // once, here.
  children->remove(child);
  child_count--;
  request_redraw();
}

void multiwindow::remove_all()
{
  children->clear();
  child_count = 0;
  request_redraw();
}
