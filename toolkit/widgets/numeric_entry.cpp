/*
 * Runs a modal keypad that edits a short text and passes it, with the number of the finishing key,
 * to a callback. Each button is tied by a connection to one character; touching it leads through
 * key_touched to key_pressed, which edits the text or calls finish(). An accepted entry deletes
 * the keypad while its own event handling is still on the stack, so handle_event() and finish()
 * watch a flag that the destructor sets. draw() only renews the event capture and marks the keypad
 * changed; update() does the layout and the painting.
 */
#include "toolkit/widgets/numeric_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit/display.h"

namespace {

// The pad may be gone when key_pressed returns, so nothing after that call may use it.
bool key_touched(button*, selection_changed_event, numeric_entry* pad, char c, int*)
{
  pad->key_pressed(c);
  return true;
}

// Eleven characters besides the sign. The sign key adds its character without a length check, so
// the longest text is 12 plus the terminator, which fits in text[16].
int max_length(const char* text)
{
  return text[0] == '-' ? 12 : 11;
}

}  // namespace

button* numeric_entry::make_key(const char* label, color text_color, char c)
{
  button* key = new button(label, 80, 10, 10, text_color, key_color, face_color, 20);
  // The keypad sounds its own beeps: accepted, refused or finished.
  key->silent = true;
  add(key, true);
  key_connection* link = new key_connection(this, c, key_touched);
  connect(key, link);
  // The array has room for 10 digits, point, sign, exit and 4 units, 17 in all; a further key
  // needs a larger KEY_COUNT.
  key_connections[connection_count++] = link;
  return key;
}

numeric_entry::numeric_entry(multiwindow* owner_, const char* title_text, const char* unit0,
                             const char* unit1, const char* unit2, const char* unit3,
                             bool integer_only_, bool no_sign_,
                             bool (*on_done_)(void*, const char*, int), void* argument)
    : multiwindow(0)
{
  in_layout = false;
  owner = owner_;
  snprintf(title, sizeof title, "%s", title_text ? title_text : " ");
  integer_only = integer_only_;
  no_sign = no_sign_;
  on_done = on_done_;
  on_done_argument = argument;
  text[0] = 0;
  has_point = false;
  face_color = COLOR_DARK_GREY;
  key_color = COLOR_GREY;
  digit_text_color = COLOR_WHITE;
  unit_text_color = COLOR_SOFT_GREEN;
  title_color = COLOR_WHITE;
  exit_text_color = COLOR_RED;
  deleted_flag = nullptr;
  connection_count = 0;
  for (int i = 0; i < KEY_COUNT; i++)
    key_connections[i] = nullptr;

  // Joined to the owner before anything else, because window's capture_events does nothing without
  // a parent and its get_display aborts.
  owner->add(this, false);
  for (int d = 0; d < 10; d++)
  {
    char label[2] = {(char)('0' + d), 0};
    digit_keys[d] = make_key(label, digit_text_color, label[0]);
  }
  point_key = integer_only ? nullptr : make_key(".", digit_text_color, '.');
  sign_key = make_key("+/-", digit_text_color, '-');
  exit_key = make_key("Exit", exit_text_color, 'D');
  const char* units[4] = {unit0, unit1, unit2, unit3};
  for (int i = 0; i < 4; i++)
  {
    unit_labels[i][0] = 0;
    unit_keys[i] = nullptr;
    if (!units[i])
      continue;
    snprintf(unit_labels[i], sizeof unit_labels[i], "%s", units[i]);
    // The letter follows the slot, not the number of keys made: if only unit3 is given, its key
    // sends 'd' and finish() gets slot 3.
    unit_keys[i] = make_key(unit_labels[i], unit_text_color, (char)('a' + i));
  }
  // Capture comes last; in the reverse order the release would end the capture just made.
  release_events(nullptr);
  capture_events(nullptr);
  show_touch_areas = false;
}

// The flag tells a handle_event() or finish() still running that its object is gone. The
// connections are deleted here while the buttons still exist, as the base class destructor runs
// only after this body. The owner is redrawn because the keypad covered part of it.
numeric_entry::~numeric_entry()
{
  if (deleted_flag)
    *deleted_flag = true;
  for (int i = 0; i < connection_count; i++)
    delete key_connections[i];
  release_events(nullptr);
  owner->request_redraw();
}

// Offers the text to on_done; a refusal leaves the keypad open with the text kept, and a null
// on_done accepts everything. The display is fetched first because members are out of reach once
// the callback has deleted the keypad. Callers must not touch members after this returns.
void numeric_entry::finish(int unit_slot)
{
  display* d = get_display();
  // on_done may delete the keypad itself (a screen change that clears the owner's pane).
  bool deleted = false;
  // handle_event's flag is put aside during the callback. If the keypad dies there, the news is
  // passed on to that flag; if not, the flag is put back, so that the delete below sets it.
  bool* outer = deleted_flag;
  deleted_flag = &deleted;
  bool accepted = !on_done || on_done(on_done_argument, text, unit_slot);
  if (deleted)
  {
    if (outer)
      *outer = true;
  }
  else
  {
    deleted_flag = outer;
  }
  if (!accepted)
  {
    d->beep_entry_rejected();
    return;
  }
  d->beep_entry_accepted();
  if (!deleted)
    delete this;
}

// Edits text in place and keeps has_point in step with it. Marking the keypad changed comes first,
// since finish() may delete it. A second point is ignored without a beep, while a character beyond
// the length limit gets the refusal beep.
void numeric_entry::key_pressed(char c)
{
  mark_changed();
  display* d = get_display();
  int length = strlen(text);
  if ((c >= '0' && c <= '9') || c == '.')
  {
    if (c == '.' && has_point)
      return;
    if (length >= max_length(text))
    {
      d->beep_entry_rejected();
      return;
    }
    text[length] = c;
    text[length + 1] = 0;
    if (c == '.')
      has_point = true;
    d->beep_touch_recognized();
  }
  else if (c == '-')
  {
    if (text[0] == '-')
    {
      // Moves the remaining length - 1 characters and the terminator: "-12" becomes "12". The
      // other branch moves length + 1 bytes for the same reason.
      memmove(text, text + 1, length);
    }
    else
    {
      memmove(text + 1, text, length + 1);
      text[0] = '-';
    }
    d->beep_touch_recognized();
  }
  else if (c == 'D')
  {
    // The exit key deletes the last character while there is text; on an empty text it finishes
    // with slot 0 and the empty string, which number_box takes as no change.
    if (length == 0)
    {
      finish(0);
      return;
    }
    if (text[length - 1] == '.')
      has_point = false;
    text[length - 1] = 0;
    d->beep_touch_recognized();
  }
  else if (c >= 'a' && c <= 'd')
  {
    finish(c - 'a');
  }
}

// Paints nothing itself. Leaving changed set brings on update(), which paints the whole keypad.
void numeric_entry::draw()
{
  release_events(nullptr);
  capture_events(nullptr);
  needs_redraw = false;
  changed = true;
  show_touch_areas = false;
}

namespace {

// Per-channel mix a × fa + b × (1 − fa) of two RGB565 colours.
color mix(color a, color b, float fa)
{
  // Fractions are cut off per channel. White over black with fa = 0.7 gives 21, 44 and 21, which
  // is 0xAD95. fa must stay within 0 to 1, or a channel could spill into its neighbour.
  int r = (int)(((a >> 11) & 31) * fa + ((b >> 11) & 31) * (1 - fa));
  int g = (int)(((a >> 5) & 63) * fa + ((b >> 5) & 63) * (1 - fa));
  int bl = (int)((a & 31) * fa + (b & 31) * (1 - fa));
  return (color)((r << 11) | (g << 5) | bl);
}

// Painting follows at once; a redraw request from here would repaint the
// keypad on every frame.
void set_label_quietly(button* key, const char* label)
{
  snprintf(key->label, sizeof key->label, "%s", label);
}

// Writes the fields directly, because set_geometry would request a redraw of the keypad whenever a
// key moves.
void place_key(button* key, int x, int y, int w, int h)
{
  key->x_offset = x;
  key->y_offset = y;
  key->width = w;
  key->height = h;
}

}  // namespace

// Sizes the keys from the owner's current size, centres the keypad on it, then paints background,
// title, entry field, keys and text in that order, later items lying over earlier ones.
void numeric_entry::update()
{
  // The smaller ratio wins, so the keypad fits in both directions. An 800 x 480 owner gives 0.4167
  // from its width, not 0.4444, and K becomes 33.
  float s = std::min(owner->width / 1920.0f, owner->height / 1080.0f);
  int G = (int)(s * 10);
  int T = (int)(s * 50);
  int K = (int)(s * 80);
  int Q = (int)(s * 30);
  int I = (int)(s * 20);
  int M = (int)(I + s * 20);

  button* keys[KEY_COUNT];
  int n = 0;
  for (int d = 0; d < 10; d++)
    keys[n++] = digit_keys[d];
  if (point_key)
    keys[n++] = point_key;
  keys[n++] = sign_key;
  keys[n++] = exit_key;
  for (int i = 0; i < 4; i++)
  {
    if (unit_keys[i])
      keys[n++] = unit_keys[i];
  }
  // The hidden sign key takes the scaled size too: measured at its built
  // size, it would make every key too big for a small screen.
  for (int i = 0; i < n; i++)
  {
    keys[i]->font_size = K;
    keys[i]->corner = I;
  }
  set_font_size(K);
  int kw, kh;
  // The "+/-" key sets the size of the digit, point and sign keys, so it is measured even when
  // no_sign hides it.
  sign_key->preferred_size(&kw, &kh, 0, s);
  // The exit key is measured with its wider label, so the keypad keeps its
  // size while the label changes between "Exit" and "Del".
  int U = 0;
  int uw, uh;
  set_label_quietly(exit_key, "Exit");
  exit_key->preferred_size(&uw, &uh, 0, s);
  U = uw;
  for (int i = 0; i < 4; i++)
  {
    if (!unit_keys[i])
      continue;
    unit_keys[i]->preferred_size(&uw, &uh, 0, s);
    U = std::max(U, uw);
  }
  int P = 2 * G + 3 * kw;
  int W = P + M + I + U + M;
  // Must match the placement below: y0 is M + I + 2K + G + 15, and the fourth row ends 4 kh + 3 G
  // further down, which leaves a border of M.
  int H = M + I + 2 * K + 4 * kh + 4 * G + M + 15;
  width = W;
  height = H;
  x_offset = (owner->width - W) / 2;
  y_offset = (owner->height - H) / 2;

  fill_rounded_rectangle(COLOR_CHARCOAL, 0, 0, W, H, Q);
  fill_rounded_rectangle(face_color, I, I, W - 2 * I, H - 2 * I, Q);
  set_font_size(K);
  draw_text(title, title_color, W / 2, M + K, DRAW_TEXT_X_CENTER);

  int E = M + K + I;
  // Shows what the exit key will do next, by the same test of the text that key_pressed makes.
  set_label_quietly(exit_key, text[0] ? "Del" : "Exit");
  place_key(exit_key, M + P + I, E, U, kh);
  fill_rounded_rectangle(0, M, E, P, K + 10, Q);

  int y0 = E + K + 10 + G + 5;
  int column[3] = {M, M + kw + G, M + 2 * (kw + G)};
  for (int d = 1; d <= 9; d++)
  {
    int row = (d - 1) / 3;
    place_key(digit_keys[d], column[(d - 1) % 3], y0 + row * (kh + G), kw, kh);
  }
  int last_row = y0 + 3 * (kh + G);
  if (no_sign)
  {
    // In the owner's coordinates this is exactly its lower right corner, so the hidden key lies
    // outside the owner and out of reach of touches. The drawing loop skips it as well.
    place_key(sign_key, owner->width - x_offset, owner->height - y_offset, kw, kh);
  }
  else
  {
    place_key(sign_key, column[0], last_row, kw, kh);
  }
  place_key(digit_keys[0], column[1], last_row, kw, kh);
  if (point_key)
    place_key(point_key, column[2], last_row, kw, kh);
  for (int i = 0; i < 4; i++)
  {
    if (unit_keys[i])
      place_key(unit_keys[i], M + P + I, y0 + i * (kh + G), U, kh);
  }
  for (int i = 0; i < n; i++)
  {
    if (keys[i] == sign_key && no_sign)
      continue;
    keys[i]->draw();
  }

  // Set again because drawing the keys may have changed the font size, which is shared.
  set_font_size(T);
  if (text[0])
  {
    draw_text(text, digit_text_color, M + P - 5, E + (K + 10) / 2,
              DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_CENTER);
  }
  else
  {
    draw_text("no change", mix(digit_text_color, background, 0.7f), M + P / 2, E + (K + 10) / 2,
              DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  }
  // Left set, as for the confirmation dialog: the keypad is painted again after a full
  // redraw of its owner.
}

// Lets the keys handle the event, then returns true in every case, so nothing beneath the keypad
// reacts. If a key deleted the keypad, only the local flag may be read. A press that no key took
// gets the refusal beep and hints on the keys.
bool numeric_entry::handle_event(event* e)
{
  bool deleted = false;
  deleted_flag = &deleted;
  bool taken = multiwindow::handle_event(e);
  if (deleted)
    return true;
  deleted_flag = nullptr;
  if (!taken && e->type == EVENT_PRESS)
  {
    get_display()->beep_entry_rejected();
    for (int d = 0; d < 10; d++)
      digit_keys[d]->hint_frames = 100;
    // No hint when a point is already present, since key_pressed would ignore another.
    if (point_key && !has_point)
      point_key->hint_frames = 100;
    sign_key->hint_frames = 100;
    exit_key->hint_frames = 100;
    for (int i = 0; i < 4; i++)
    {
      if (unit_keys[i])
        unit_keys[i]->hint_frames = 100;
    }
  }
  return true;
}
