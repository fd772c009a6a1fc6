#include "toolkit/widgets/are_you_sure.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/display.h"

namespace {

bool choice_made(button*, selection_changed_event, are_you_sure* dialog, int index, int*)
{
  dialog->mark_changed();
  printf("are you sure button push %d\n", index);
  // The choice may delete the dialog itself (a screen change that clears the owner's pane). The
  // flag outlives the dialog: it is read after the dialog may be gone.
  bool* deleted = new bool(false);
  bool* outer = dialog->deleted_flag;
  dialog->deleted_flag = deleted;
  if (dialog->on_choice)
    dialog->on_choice(dialog->on_choice_argument, index);
  const bool gone = *deleted;
  delete deleted;
  if (gone)
  {
    if (outer)
      *outer = true;
    return true;
  }
  dialog->deleted_flag = outer;
  delete dialog;
  return true;
}

}  // namespace

are_you_sure::are_you_sure(multiwindow* owner_, const char* message_, const char* label0,
                           const char* label1, const char* label2, const char* label3,
                           void (*on_choice_)(void*, int), void* argument)
    : multiwindow(0)
{
  in_layout = false;
  owner = owner_;
  face_color = COLOR_DARK_GREY;
  button_color = COLOR_GREY;
  button_text_color = COLOR_SOFT_GREEN;
  message_color = COLOR_RED;
  font_size = 40;
  snprintf(message, sizeof message, "%s", message_ ? message_ : " ");
  on_choice = on_choice_;
  on_choice_argument = argument;
  deleted_flag = nullptr;
  const char* given[4] = {label0, label1, label2, label3};
  for (int i = 0; i < 4; i++)
  {
    labels[i][0] = 0;
    if (given[i])
      snprintf(labels[i], sizeof labels[i], "%s", given[i]);
    buttons[i] = nullptr;
    choice_connections[i] = nullptr;
    // A null label leaves its slot without a button but keeps the numbering: labels "Yes", null,
    // "No" report 0 and 2, and update leaves an empty row between them.
    if (given[i])
    {
      buttons[i] =
          new button(labels[i], 40, 10, 10, button_text_color, button_color, face_color, 20);
      buttons[i]->silent = true;
    }
  }
  owner->add(this, false);
  for (int i = 0; i < 4; i++)
  {
    if (buttons[i])
      add(buttons[i], false);
  }
  for (int i = 0; i < 4; i++)
  {
    if (!buttons[i])
      continue;
    choice_connections[i] = new connection<button, selection_changed_event, are_you_sure, int, int>(
        this, i, choice_made);
    connect(buttons[i], choice_connections[i]);
  }
  release_events(nullptr);
  capture_events(nullptr);
  needs_redraw = false;
  changed = true;
  show_touch_areas = false;
}

are_you_sure::~are_you_sure()
{
  // Tells the innermost running call that the object is gone. The owner is used further down, so
  // it must still exist when the dialog is destroyed.
  if (deleted_flag)
    *deleted_flag = true;
  for (int i = 0; i < 4; i++)
    delete choice_connections[i];
  release_events(nullptr);
  owner->request_redraw();
}

are_you_sure* are_you_sure_show(multiwindow* owner, const char* message, const char* label0,
                                const char* label1, const char* label2, const char* label3,
                                void (*on_choice)(void*, int), void* argument)
{
  return new are_you_sure(owner, message, label0, label1, label2, label3, on_choice, argument);
}

void are_you_sure::draw()
{
  release_events(nullptr);
  capture_events(nullptr);
  needs_redraw = false;
  changed = true;
  show_touch_areas = false;
}

void are_you_sure::update()
{
  // Sizes follow the owner, measured against 1920 x 1080. An owner of 960 x 540 gives s = 0.5, so
  // F = 20, D = 10, Y = 30 and G = 20.
  float s = std::min(owner->width / 1920.0f, owner->height / 1080.0f);
  int K = (int)(s * 30);
  int F = (int)(s * 40);
  int D = (int)(s * 20);
  int Y = (int)(s * 40 + D);
  int G = (int)(s * 20 + D);
  int P = (int)(s * 10);
  font_size = F;
  for (int i = 0; i < 4; i++)
  {
    if (!buttons[i])
      continue;
    buttons[i]->font_size = F;
    buttons[i]->corner = D;
  }
  set_font_size(F);
  int M = text_width(message);
  int B = 0;
  int bh = 0;
  for (int i = 0; i < 4; i++)
  {
    if (!buttons[i])
      continue;
    int bw;
    buttons[i]->preferred_size(&bw, &bh, 0, s);
    // M ends as the widest of the message and the buttons, and every button gets that width. B is
    // the highest slot in use, not the number of buttons.
    M = std::max(M, bw);
    B = i;
  }
  int W = M + 2 * G;
  int R = Y + F + D;
  // At s = 1 with two buttons, R = 60 + 40 + 20 = 120 and bh = 60, so H = 120 + 120 + 10 + 40 =
  // 290. The second button spans 190 to 250, which leaves G below it.
  int H = R + bh * (B + 1) + P * B + G;
  // Size and place are set directly: asking the owner for a redraw here would
  // repaint the whole screen on every frame the dialog is painted.
  width = W;
  height = H;
  if (parent)
  {
    x_offset = (parent->width - W) / 2;
    y_offset = (parent->height - H) / 2;
  }
  fill_rounded_rectangle(COLOR_CHARCOAL, 0, 0, W, H, K);
  fill_rounded_rectangle(face_color, D, D, W - 2 * D, H - 2 * D, K);
  set_font_size(F);
  draw_text(message, message_color, W / 2, Y, DRAW_TEXT_X_CENTER);
  for (int i = 0; i < 4; i++)
  {
    if (!buttons[i])
      continue;
    button* b = buttons[i];
    b->x_offset = G;
    b->y_offset = R + i * (bh + P);
    b->width = M;
    b->height = bh;
    b->draw();
  }
  // Left set, so the owner's next update paints the dialog again: a full redraw of the owner
  // (a new primary output, a resized browser) does not draw windows placed by hand, and a
  // dialog that vanished would still swallow every touch.
}

bool are_you_sure::handle_event(event* e)
{
  bool deleted = false;
  deleted_flag = &deleted;
  bool taken = multiwindow::handle_event(e);
  // The flag is a local, so it can still be read here; no member can.
  if (deleted)
    return true;
  deleted_flag = nullptr;
  // A press that hit no button is answered with a beep and 100 rounds of outlines, which
  // button::draw_touch_hints counts down.
  if (!taken && e->type == EVENT_PRESS)
  {
    get_display()->beep_entry_rejected();
    for (int i = 0; i < 4; i++)
    {
      if (buttons[i])
        buttons[i]->hint_frames = 100;
    }
  }
  // Reported as taken even when no button wanted it, so the event goes no further than the dialog.
  return true;
}
