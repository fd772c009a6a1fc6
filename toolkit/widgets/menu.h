#pragma once

#include "toolkit/subpanel.h"
#include "toolkit/widgets/widget_support.h"

// Tabbed menu: a column of tabs on the left, one per child menu, and the
// selected child shown to the right of it.
class menu : public multiwindow
{
 public:
  color tab_column_color;
  color tab_highlight_color;
  color submenu_text_color;
  color selected_text_color;
  color action_text_color;
  color empty_text_color;
  int min_tab_bottom;
  int tabs_top;
  int tab_font_size;
  int tab_pitch;
  int selected;
  bool selectable;
  subpanel tab;  // this menu's tab, in its parent menu's coordinates
  char title[200];

  // Derived values of the last layout, for update, draw_tab and the hints.
  int unit;
  int column_width;
  int content_x;
  int column_bottom;

  menu(const char* title, color background);

  void add_item(menu* item);
  menu* child_at(int index);
  // min(display width / 1920, display height / 1080).
  float display_scale();

  virtual int tab_text_width(int font_size);
  virtual void draw_tab(int font_size, bool highlighted);
  virtual void select(int index);
  virtual void deselect();
  virtual void on_select();
  virtual void on_deselect();

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;
};

// Menu entry that runs a function when its tab is touched instead of opening.
class menu_action : public menu
{
 public:
  using action_function = void (*)(menu_action* entry, int selected, void* argument);

  action_function action;
  void* argument;

  menu_action(const char* title, action_function action, void* argument);

  void on_select() override;
  void on_deselect() override;
};
