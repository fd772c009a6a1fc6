#pragma once

#include "toolkit/signals.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/widget_support.h"

// Modal dialog: a message and up to four buttons. It captures all input until
// a button is pressed, reports the button's index and deletes itself.
class are_you_sure : public multiwindow
{
 public:
  multiwindow* owner;
  color face_color;
  color button_color;
  color button_text_color;
  color message_color;
  int font_size;
  char message[200];
  char labels[4][200];
  button* buttons[4];
  void (*on_choice)(void* argument, int index);
  void* on_choice_argument;
  connection<button, selection_changed_event, are_you_sure, int, int>* choice_connections[4];
  // Set while handle_event or a choice runs, so it learns when the dialog was deleted.
  bool* deleted_flag;

  are_you_sure(multiwindow* owner, const char* message, const char* label0, const char* label1,
               const char* label2, const char* label3, void (*on_choice)(void*, int),
               void* argument);
  ~are_you_sure() override;

  void draw() override;
  void update() override;
  bool handle_event(event* e) override;
};

// Builds and shows a dialog on `owner`; it owns itself from then on.
are_you_sure* are_you_sure_show(multiwindow* owner, const char* message, const char* label0,
                                const char* label1, const char* label2, const char* label3,
                                void (*on_choice)(void* argument, int index), void* argument);
