/*
 * Paints a rounded, labelled button and turns a press inside it into a signal to its receivers.
 * preferred_size measures the label and also stores the result as the button's size, which a
 * container may then override, as the dialog does to give its buttons equal widths. draw and the
 * hit test in handle_event both rely on that size.
 */
#include "toolkit/widgets/button.h"

#include <cstdio>

#include "toolkit/display.h"
#include "toolkit/widgets/widget_support.h"

button::button(const char* label_text, int font_size_, int pad_horizontal, int pad_vertical,
               color text_color_, color body_color_, color background_, int corner_)
    : window(background_)
{
  silent = false;
  body_color = body_color_;
  text_color = text_color_;
  pad_top = pad_vertical;
  pad_bottom = pad_vertical;
  pad_left = pad_horizontal;
  pad_right = pad_horizontal;
  font_size = font_size_;
  // A negative corner asks for a tenth of the font size: 40 gives 4.
  corner = corner_ < 0 ? font_size_ / 10 : corner_;
  hint_frames = 0;
  snprintf(label, sizeof label, "%s", label_text ? label_text : "");
}

void button::preferred_size(int* w, int* h, int, float)
{
  set_font_size(font_size);
  *w = text_width(label) + pad_left + pad_right;
  *h = pad_top + font_size + pad_bottom;
  width = *w;
  height = *h;
}

void button::send_press()
{
  selection_changed_event e;
  // There is only one thing to press, so the index is fixed. Receivers tell buttons apart by their
  // connection.
  e.index = 0;
  e.text = label;
  e.selected = true;
  send_signal(e);
}

void button::on_release() {}

void button::set_label(const char* text)
{
  snprintf(label, sizeof label, "%s", text ? text : "");
  request_redraw();
}

void button::draw()
{
  clear(background);
  fill_rounded_rectangle(body_color, 0, 0, width, height, corner);
  set_font_size(font_size);
  draw_text(label, text_color, width / 2, height / 2, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  needs_redraw = false;
  changed = true;
}

void button::update()
{
  changed = false;
}

void button::draw_touch_hints()
{
  if (show_touch_areas || hint_frames > 0)
  {
    // Counts calls, not time, and runs down even while show_touch_areas is on.
    if (hint_frames > 0)
      hint_frames--;
    draw_outline(this, 0, 0, width, height);
  }
}

bool button::handle_event(event* e)
{
  point origin = absolute_origin();
  int rx = e->position[0].x - origin.x;
  int ry = e->position[0].y - origin.y;
  // The far edges are excluded: a width of 100 accepts 0 to 99.
  if (rx < 0 || rx >= width || ry < 0 || ry >= height)
    return false;
  if (e->type == EVENT_PRESS)
  {
    if (!silent)
      get_display()->beep_touch_recognized();
    // Has to come before send_press, after which this object may be gone.
    ignore_rest_of_touch();
    // The receiver may delete this button (a dialog closing): touch nothing after.
    send_press();
  }
  else if (e->type == EVENT_RELEASE)
  {
    on_release();
  }
  return true;
}
