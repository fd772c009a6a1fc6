#pragma once
// A multiwindow with several pages ("panes") of children, one shown at a
// time. The shown pane's children, count and plan live in the multiwindow
// fields; the others wait in the arrays.

#include "toolkit/multiwindow.h"

class multiwindow_multipane : public multiwindow
{
 public:
  int32_t pane_count;
  int32_t current_pane = 0;
  int32_t* pane_child_count;     // pane_count entries; unused at current_pane
  List<window>** pane_children;  // owned
  layout_plan** pane_layout;     // owned

  // A negative pane count is a bad array length.
  multiwindow_multipane(color background, int pane_count);
  ~multiwindow_multipane() override;

  virtual void pane_changed();  // called before the redraw of a pane switch

  void select_pane(int index, bool no_redraw = false);
  void next_pane();
  void previous_pane();
  // A pane out of range means the current one.
  void add_to_pane(window* child, int pane);

  // A child of a pane that is not shown is not in `children`, only in its pane's list.
  void forget_deleted_child(window* child) override;
};
