/*
 * Shows one number that lives outside the box, once per unit of the chosen group, and lets the
 * user replace it through a keypad. A press opens a numeric_entry, which hands the typed text and
 * the unit key back through box_entry_done to set_from_text; that converts the entry, checks its
 * range, stores it, sends the signal and asks for a redraw. The stored number is in the unit whose
 * factor is 1: rows multiply by a unit's factor, entries divide by it. layout(), which draw() also
 * calls, counts the shown units that drawing, the keypad and the conversion rely on.
 */
#include "toolkit/widgets/number_box.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/display.h"
#include "toolkit/widgets/format_number.h"
#include "toolkit/widgets/numeric_entry.h"
#include "toolkit/widgets/widget_support.h"

number_box::number_box(const char* title_text, double* value_, const axis_scale* units_,
                       int unit_count_, int unit_group_, int font_size_, int margin_,
                       double minimum_, double maximum_, int spacing_, color unit_color_,
                       color background_)
    : window(background_)
{
  snprintf(title, sizeof title, "%s", title_text ? title_text : "");
  value = value_;
  units = units_;
  // A null table counts as zero units, so the loops over units never touch it.
  unit_count = units_ ? unit_count_ : 0;
  unit_group = unit_group_;
  minimum = minimum_;
  maximum = maximum_;
  font_size = font_size_;
  margin = margin_;
  spacing = spacing_;
  scale = 1.0f;
  panel_color = COLOR_DARK_GREY;
  title_color = COLOR_WHITE;
  value_color = COLOR_LIGHT_GREY;
  unit_color = unit_color_;
  hint_frames = 0;
  shown_units = 0;
  available = 0;
  value_width = 0;
  corner = 0;
}

void number_box::set_title(const char* text)
{
  snprintf(title, sizeof title, "%s", text ? text : "");
}

// Counts k down over the units of matching type. A negative or too large k runs off the end and
// gives null, which set_from_text treats as a refused entry.
const axis_scale* number_box::group_unit(int k)
{
  for (int i = 0; i < unit_count; i++)
  {
    if (units[i].type != unit_group)
      continue;
    if (k == 0)
      return &units[i];
    k--;
  }
  return nullptr;
}

void number_box::layout(int* w, int* h, int available_, float s)
{
  available = available_;
  scale = s;
  // The font size must be set before measuring, because text_width uses whatever size was set
  // last.
  set_font_size((int)(font_size * s));
  shown_units = 0;
  int L = 0;
  for (int i = 0; i < unit_count; i++)
  {
    if (units[i].type != unit_group)
      continue;
    shown_units++;
    L = std::max(L, text_width(units[i].name));
  }
  value_width = text_width("-8.888888888");
  float content = std::max(L + margin * s + value_width, (float)text_width(title));
  *w = (int)(2 * margin * s + content);
  // Title, one line per unit, 0.7 of a line between rows, and spacing. With font_size 50, spacing
  // 8, two units and s = 1 this is 50 + 10 + 5 + 100 + 35 + 16 = 216.
  int n = shown_units;
  *h = (int)(s * (font_size + 5 * spacing / 4 + 5 + font_size * n +
                  (n - 1) * (int)(0.7 * font_size) + 2 * spacing));
  corner = *w / 20;
}

bool number_box::in_range(double x)
{
  // The tolerance is a millionth of the span, so a limit typed in another unit survives the
  // rounding of the division. For 0 to 100 it is 0.0001, and 100.00005 still passes.
  double t = (maximum - minimum) * 1e-6;
  return minimum - t <= x && x <= maximum + t;
}

bool number_box::set_from_text(const char* text, int unit_slot)
{
  if (!strcmp(text, "-") || !strcmp(text, "-.") || !strcmp(text, "."))
    return false;
  // An empty entry is accepted, which closes the keypad, but the value stays as it is and no
  // signal is sent.
  if (!text[0])
    return true;
  double x = strtod(text, nullptr);
  if (shown_units > 0)
  {
    int n = shown_units;
    // Up to four units sit on the rightmost keypad slots. With two units, slots 2 and 3 give k = 0
    // and 1; slot 0 would give -2 and is refused below.
    int k = n < 5 ? unit_slot + n - 4 : unit_slot;
    const axis_scale* unit = group_unit(k);
    // A slot without a unit of this box cannot finish an entry.
    if (!unit)
      return false;
    x /= unit->factor;
  }
  if (!in_range(x))
    return false;
  *value = x;
  // Sent after the store, so a receiver that reads the value sees the new one.
  send_signal(x);
  request_redraw();
  return true;
}

void number_box::draw()
{
  float s = scale;
  set_font_size((int)(font_size * s));
  int w, h;
  layout(&w, &h, available, s);
  // A changed height cannot be painted in the old area. set_geometry marks both this box and its
  // parent for redraw, and painting waits for the next draw() with the new height.
  if (h != height)
  {
    set_geometry(x_offset, y_offset, width, h);
    return;
  }
  width = w;
  clear(background);
  fill_rounded_rectangle(panel_color, 0, (int)((5 + font_size) * s), width,
                         (int)(height - s * (5 * spacing / 4 + 5 + spacing)), width / 20);
  draw_text(title, title_color, width / 2, 0, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_TOP);
  int row_step = (int)(0.7 * font_size) + font_size;
  for (int k = 0; k < shown_units; k++)
  {
    const axis_scale* unit = group_unit(k);
    int R = (int)(s * (font_size + 5 * spacing / 4 + 5 + k * row_step));
    int C = (R + (int)(R + font_size * s)) / 2;
    // Half the height of a value field. With font_size 50 and s = 1 it is 35, so fields are about
    // 70 high in rows 85 apart and do not touch.
    int Q = (int)(((int)(0.7 * font_size) * 0.3 + font_size / 2) * s);
    int X = (int)(margin * s) + value_width;
    fill_rectangle(0, point{(int)(margin * s) - margin / 4, C - Q}, point{X + margin / 4, C + Q});
    char text[64];
    format_number_digits(text, *value * unit->factor, 10);
    draw_text(text, value_color, X, C, DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_CENTER);
    draw_text(unit->name, unit_color, (int)(margin * s + X), C, DRAW_TEXT_Y_CENTER);
  }
  needs_redraw = false;
  changed = true;
}

void number_box::update()
{
  changed = false;
}

void number_box::draw_touch_hints()
{
  if (show_touch_areas || hint_frames > 0)
  {
    // Counts down once per call, so a hint disappears by itself after that many passes.
    if (hint_frames > 0)
      hint_frames--;
    draw_outline(this, 0, 0, width, height);
  }
}

namespace {

bool box_entry_done(void* argument, const char* text, int unit_slot)
{
  return static_cast<number_box*>(argument)->set_from_text(text, unit_slot);
}

}  // namespace

void number_box::open_keypad()
{
  char keypad_title[200];
  snprintf(keypad_title, sizeof keypad_title, "%.190s", title);
  const char* slots[4] = {nullptr, nullptr, nullptr, nullptr};
  int n = std::min(shown_units, 4);
  for (int k = 0; k < n; k++)
    slots[4 - n + k] = group_unit(k)->name;
  // Without units the last key just ends the entry; set_from_text ignores the slot when
  // shown_units is 0.
  if (n == 0)
    slots[3] = "Enter";
  // No pointer is kept, since the keypad adds itself to the display and deletes itself when done.
  // It holds this box as callback argument, so the box must still exist when a key ends the entry.
  new numeric_entry(get_display(), keypad_title, slots[0], slots[1], slots[2], slots[3], false,
                    !(minimum < 0), box_entry_done, this);
}

bool number_box::handle_event(event* e)
{
  point origin = absolute_origin();
  int rx = e->position[0].x - origin.x;
  int ry = e->position[0].y - origin.y;
  if (rx < 0 || rx >= width || ry < 0 || ry >= height)
    return false;
  if (e->type != EVENT_PRESS)
    return true;
  get_display()->beep_touch_recognized();
  // Comes before the keypad opens, so that the touch that opened it does not go on to press one of
  // its keys.
  ignore_rest_of_touch();
  open_keypad();
  return true;
}
