#pragma once

#include "toolkit/signals.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/widget_support.h"

// Modal on-screen keypad. It captures all input until an entry is accepted
// by `on_done`, then deletes itself.
class numeric_entry : public multiwindow
{
 public:
  static constexpr int KEY_COUNT = 17;
  using key_connection = connection<button, selection_changed_event, numeric_entry, char, int>;

  multiwindow* owner;
  char title[200];
  char unit_labels[4][200];
  bool integer_only;
  bool no_sign;
  bool (*on_done)(void* argument, const char* text, int unit_slot);
  void* on_done_argument;
  char text[16];
  bool has_point;
  button* digit_keys[10];
  button* point_key;  // null when integer_only
  button* sign_key;
  button* exit_key;
  button* unit_keys[4];  // null where no unit label was given
  key_connection* key_connections[KEY_COUNT];
  color face_color;
  color key_color;
  color digit_text_color;
  color unit_text_color;
  color title_color;
  color exit_text_color;
  // Set while handle_event or on_done runs, so it learns when the keypad was deleted.
  bool* deleted_flag;

  numeric_entry(multiwindow* owner, const char* title, const char* unit0, const char* unit1,
                const char* unit2, const char* unit3, bool integer_only, bool no_sign,
                bool (*on_done)(void*, const char*, int), void* on_done_argument);
  ~numeric_entry() override;

  // What a key with character c does (digits, ".", "-", "D", "a" … "d").
  void key_pressed(char c);

  void draw() override;
  void update() override;
  bool handle_event(event* e) override;

 private:
  void finish(int unit_slot);
  button* make_key(const char* label, color text_color, char c);
  int connection_count;
};
