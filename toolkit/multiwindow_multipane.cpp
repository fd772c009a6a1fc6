/*
 * Switches between sets of children by swapping pointers: select_pane parks the shown list, count
 * and layout in the arrays and moves the chosen pane's into the multiwindow fields, where
 * inherited code works on them unchanged. The list and layout slots at current_pane stay null, so
 * each list has one owner. add_to_pane uses the same swap to reach a hidden pane, and
 * forget_deleted_child searches the hidden lists.
 */
#include "toolkit/multiwindow_multipane.h"

#include "toolkit/layout_plan.h"

multiwindow_multipane::multiwindow_multipane(color background, int pane_count)
    : multiwindow(background),
      pane_count(pane_count),
      pane_child_count(new int32_t[pane_count]()),
      pane_children(new List<window>*[pane_count]()),
      pane_layout(new layout_plan*[pane_count]())
{
  // Starts at 1 because the multiwindow constructor already made the list and layout of pane 0.
  for (int i = 1; i < pane_count; i++)
  {
    pane_children[i] = new List<window>;
    pane_layout[i] = new layout_plan;
  }
}

multiwindow_multipane::~multiwindow_multipane()
{
  for (int i = 0; i < pane_count; i++)
  {
    // The shown pane's list and layout are deleted by ~multiwindow.
    if (i == current_pane)
      continue;
    // Out of the array before deleting, so dying children do not search it.
    List<window>* list = pane_children[i];
    pane_children[i] = nullptr;
    delete list;
    delete pane_layout[i];
    pane_layout[i] = nullptr;
  }
  delete[] pane_child_count;
  delete[] pane_children;
  delete[] pane_layout;
  pane_child_count = nullptr;
  pane_children = nullptr;
  pane_layout = nullptr;
}

void multiwindow_multipane::pane_changed() {}

void multiwindow_multipane::select_pane(int index, bool no_redraw)
{
  if (index >= 0 && index < pane_count && index != current_pane)
  {
    pane_child_count[current_pane] = child_count;
    pane_children[current_pane] = children;
    pane_layout[current_pane] = layout;
    child_count = pane_child_count[index];
    children = pane_children[index];
    layout = pane_layout[index];
    pane_children[index] = nullptr;
    pane_layout[index] = nullptr;
    pane_child_count[index] = 0;
    current_pane = index;
  }
  if (!no_redraw)
  {
    pane_changed();
    request_redraw();
  }
}

void multiwindow_multipane::next_pane()
{
  if (pane_count > 0)
    select_pane((current_pane + 1) % pane_count, true);
  pane_changed();
  request_redraw();
}

void multiwindow_multipane::previous_pane()
{
  // Adding pane_count first keeps the dividend from going negative: with 3 panes, pane 0 goes to
  // (3 + 0 - 1) % 3 = 2.
  if (pane_count > 0)
    select_pane((pane_count + current_pane - 1) % pane_count, true);
  pane_changed();
  request_redraw();
}

void multiwindow_multipane::add_to_pane(window* child, int pane)
{
  if (pane < 0 || pane >= pane_count)
  {
    add(child, true);
  }
  else if (pane == current_pane)
  {
    add(child, false);
  }
  else
  {
    // Both switches pass no_redraw, so pane_changed is not called and a display keeps its
    // captures.
    int previous = current_pane;
    select_pane(pane, true);
    add(child, true);
    select_pane(previous, true);
  }
}

void multiwindow_multipane::forget_deleted_child(window* child)
{
  remove(child);
  // remove clears parent when it finds the child in the shown pane, which ends the search; the
  // array is null once the destructor has freed it.
  if (!child->parent || !pane_children)
    return;
  for (int i = 0; i < pane_count; i++)
  {
    List<window>* list = pane_children[i];
    if (i == current_pane || !list)
      continue;
    if (ListElement<window>* e = list->find(child))
    {
      e->owns = 0;
      list->remove_element(e);
      pane_child_count[i]--;
      child->parent = nullptr;
      return;
    }
  }
}
