#pragma once
// A window holding child windows: lays them out in a grid, draws and updates
// them, and routes events to them, topmost (last added) first.

#include "toolkit/list.h"
#include "toolkit/window.h"

class layout_plan;

class multiwindow : public window
{
 public:
  int32_t child_count = 0;
  List<window>* children;  // owned; each element owns its window
  layout_plan* layout;     // owned
  int32_t aspect_width = 3;
  int32_t aspect_height = 2;
  bool keep_aspect = false;  // shrink cells to exactly that aspect and centre them

  explicit multiwindow(color background);
  ~multiwindow() override;

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;
  void tick() override;

  // Takes ownership; a child that already has a parent aborts. Returns the
  // new number of children.
  int add(window* child, bool no_redraw = false);
  // Detaches without deleting; the child stays alive and parentless.
  void remove(window* child);
  // Called by a child's destructor: drops it wherever this window keeps it.
  virtual void forget_deleted_child(window* child);
  // Detaches and deletes.
  void delete_child(window* child);
  void remove_all();
};
