#pragma once

#include "toolkit/signals.h"
#include "toolkit/widgets/widget_support.h"

// Titled vertical list of up to 20 items that are toggled by touch, with an
// optional limit on how many may be selected at once.
class multiselect : public window, public sending_base_class<selection_changed_event, int>
{
 public:
  static constexpr int MAX_ITEMS = 20;

  char title[200];
  int item_count;
  char item_text[MAX_ITEMS][200];
  bool item_selected[MAX_ITEMS];
  bool item_disabled[MAX_ITEMS];
  color item_text_color[MAX_ITEMS];
  color item_selected_text_color[MAX_ITEMS];
  color item_selected_color[MAX_ITEMS];
  color panel_color;
  color disabled_text_color;
  color title_color;
  int max_selected;
  int available_height;
  int font_size;
  int hint_frames;

  // Results of the last layout, for drawing and hit testing.
  int margin;        // M
  int margin_fifth;  // M / 5
  int title_height;
  int item_pitch;      // P
  int item_box_width;  // D
  int text_offset;
  int highlight_x;
  int highlight_height;
  int highlight_width;
  int corner;

  multiselect(const char* title, int max_selected, color background);

  void add_item(const char* text, bool selected, bool disabled);
  void set_item_text_color(int i, color c);
  void set_item_selected_text_color(int i, color c);
  void set_item_selected_color(int i, color c);
  void set_title(const char* text);
  int count_selected();

  virtual int item_width(int i);
  virtual void layout(int* w, int* h, int available_height, float scale);
  virtual void draw_item(int i);
  virtual void select_item(int i);
  virtual void deselect_item(int i);

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;

 protected:
  void send_item(int i, bool selected);
  void store_item(const char* text, bool selected, bool disabled);
  void outline_item(int i);
  float display_scale();
};

// Exclusive list: exactly one item is selected; touching another moves it.
class select_one : public multiselect
{
 public:
  select_one(const char* title, color background);

  void add_item(const char* text, bool selected, bool disabled);
  void select_item(int i) override;
  void deselect_item(int i) override;
  virtual void set_selected(int i);
  int get_selected();

  void draw_touch_hints() override;
};
