/*
 * Drives a button and the are_you_sure dialog with simulated touches on a widget_test_display,
 * then checks beep counters, pixels and recorded calls. Both fixtures place a button by hand in
 * SetUp and connect a listener that appends to a log, so a test presses and then reads the log.
 * Dialog tests draw a frame after showing a dialog and before using its offsets, then add the
 * dialog's offset to a button's offset to get a display position. Pressing a dialog button closes
 * the dialog, so its pointer must not be used afterwards.
 */
#include "toolkit/widgets/button.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/are_you_sure.h"

namespace {

struct press_log
{
  std::vector<selection_changed_event> events;
};

// The log argument is the pointer stored in the connection, which lets one function serve both
// fixtures with separate logs.
bool note_press(button*, selection_changed_event e, press_log* log, int, int*)
{
  log->events.push_back(e);
  return true;
}

// A button at (100, 200), 120 × 60, on a full-size display, with a listener.
class button_fixture : public ::testing::Test
{
 protected:
  widget_test_display screen{1920, 1080};
  button* key = new button("Go", 40, 10, 10, 0xFFFF, 0x5ACB, 0x31A6, -1);
  // Declared before link, which keeps its address, so the log is destroyed after the connection.
  press_log log;
  connection<button, selection_changed_event, press_log, int, int> link{&log, 0, note_press};

  void SetUp() override
  {
    // The button is left out of the layout, so the tests can rely on the rectangle set below:
    // columns 100 to 219 and rows 200 to 259.
    key->in_layout = false;
    screen.add(key, true);
    key->set_geometry(100, 200, 120, 60);
    connect(key, &link);
  }
};

// The event goes out on the press itself, so the drag and release that finish the same touch must
// leave the count at one.
TEST_F(button_fixture, acts_on_the_press_once_per_touch)
{
  EXPECT_TRUE(screen.press(150, 220));
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_STREQ(log.events[0].text, "Go");
  EXPECT_TRUE(log.events[0].selected);
  EXPECT_EQ(log.events[0].index, 0);
  EXPECT_EQ(screen.touch_beeps, 1);
  EXPECT_EQ(screen.ignore_requests, 1);
  screen.drag(160, 230);
  screen.release(160, 230);
  EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(button_fixture, first_pixel_counts_and_outside_does_not)
{
  // The display's own dispatch skips a child's first column; a capture
  // reaches the button's own test, which counts it.
  screen.capture_events(key);
  EXPECT_TRUE(screen.press(100, 200));
  EXPECT_EQ(log.events.size(), 1u);
  // These two events go straight to the button, past the display's dispatch. Column 220 is 100 +
  // 120, the first one beyond the right edge, and column 99 is the last one before the left edge.
  event e{};
  e.type = EVENT_PRESS;
  e.position[0] = point{220, 200};
  EXPECT_FALSE(key->handle_event(&e));
  e.position[0] = point{99, 230};
  EXPECT_FALSE(key->handle_event(&e));
}

TEST_F(button_fixture, silent_button_sends_without_a_beep)
{
  // Silence affects only the sound: the listener must still receive its event.
  key->silent = true;
  screen.press(150, 220);
  EXPECT_EQ(log.events.size(), 1u);
  EXPECT_EQ(screen.beeps(), 0);
}

TEST_F(button_fixture, preferred_size_is_text_plus_padding)
{
  int w, h;
  key->preferred_size(&w, &h, 0, 1.0f);
  // text_width measures in the display's current font size, so it has to be set to the button's 40
  // before the widths are compared. The height is the same 40 plus 10 above and 10 below.
  screen.set_font_size(40);
  EXPECT_EQ(w, screen.text_width("Go") + 20);
  EXPECT_EQ(h, 60);
  // Besides filling w and h, preferred_size stores its results in the button itself.
  EXPECT_EQ(key->width, w);
  EXPECT_EQ(key->corner, 4);  // negative corner: font size / 10
}

TEST_F(button_fixture, outline_follows_the_hint_counter)
{
  screen.frame();
  // Each frame uses up one hint, so the counter goes 2, 1, 0. The pixels checked are opposite
  // corners of the button, the last being (100 + 120 - 1, 200 + 60 - 1).
  key->hint_frames = 2;
  screen.frame();
  EXPECT_EQ(screen.pixel(100, 200), TOUCH_AREA_COLOR);
  EXPECT_EQ(screen.pixel(219, 259), TOUCH_AREA_COLOR);
  EXPECT_EQ(key->hint_frames, 1);
  screen.frame();
  EXPECT_EQ(key->hint_frames, 0);
}

// Dialogs.

struct choice_log
{
  int calls = 0;
  // Starts at -1 so that a choice of button 0 can be told from no choice at all.
  int index = -1;
};

void note_choice(void* argument, int index)
{
  choice_log* log = static_cast<choice_log*>(argument);
  log->calls++;
  log->index = index;
}

// Puts an ordinary button on the screen first, so that a touch leaking past the dialog would show
// up in behind_log.
class dialog_fixture : public ::testing::Test
{
 protected:
  widget_test_display screen{1920, 1080};
  button* behind = new button("Behind", 40, 10, 10, 0xFFFF, 0x5ACB, 0, 10);
  press_log behind_log;
  connection<button, selection_changed_event, press_log, int, int> behind_link{&behind_log, 0,
                                                                               note_press};
  choice_log choices;

  void SetUp() override
  {
    behind->in_layout = false;
    screen.add(behind, true);
    behind->set_geometry(100, 100, 200, 80);
    connect(behind, &behind_link);
    screen.frame();
  }

  // Draws a frame before returning, so the callers can use the dialog's position and pixels at
  // once. The label order fixes the indices: l0 belongs to buttons[0] and to choice 0.
  are_you_sure* show(const char* l0, const char* l1, const char* l2, const char* l3)
  {
    are_you_sure* d = are_you_sure_show(&screen, "Warning: New Frequency will be inexact.", l0, l1,
                                        l2, l3, note_choice, &choices);
    screen.frame();
    return d;
  }

  int dialogs_on_screen()
  {
    int n = 0;
    // The cast gives null for other kinds of window, such as the button behind, so only dialogs
    // are counted.
    for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
      n += dynamic_cast<are_you_sure*>(e->item) ? 1 : 0;
    return n;
  }
};

TEST_F(dialog_fixture, swallows_everything_until_a_button_is_pressed)
{
  are_you_sure* d = show("Cancel", "OK", nullptr, nullptr);
  int cx = behind->x_offset + behind->width / 2;
  int cy = behind->y_offset + behind->height / 2;
  EXPECT_TRUE(screen.press(cx, cy));
  EXPECT_TRUE(screen.drag(cx, cy));
  EXPECT_TRUE(screen.release(cx, cy));
  // Even a position far off the display is answered with true while the dialog is open.
  EXPECT_TRUE(screen.press(-5000, 99999));
  EXPECT_TRUE(behind_log.events.empty());
  EXPECT_EQ(choices.calls, 0);

  button* ok = d->buttons[1];
  // Button offsets are relative to the dialog, so the dialog's own offset is added. Both sums are
  // taken before the press, which deletes the dialog and its buttons.
  int ox = d->x_offset + ok->x_offset + 5;
  int oy = d->y_offset + ok->y_offset + 5;
  EXPECT_TRUE(screen.press(ox, oy));
  EXPECT_EQ(choices.calls, 1);
  EXPECT_EQ(choices.index, 1);
  EXPECT_EQ(dialogs_on_screen(), 0);
  // Closing must also give up the capture, or later touches would still be sent to a dialog that
  // is gone.
  EXPECT_TRUE(screen.capture_list.empty());
  EXPECT_TRUE(screen.needs_redraw);
  // The rest of the touch and later touches reach the window behind again.
  screen.frame();
  screen.press(cx, cy);
  EXPECT_EQ(behind_log.events.size(), 1u);
}

TEST_F(dialog_fixture, stray_press_beeps_and_outlines_the_buttons)
{
  are_you_sure* d = show("OK", nullptr, nullptr, nullptr);
  // Five pixels in from the dialog's corner is bare face, with no button under it.
  int face_x = d->x_offset + 5;
  int face_y = d->y_offset + 5;
  EXPECT_TRUE(screen.press(face_x, face_y));
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(d->buttons[0]->hint_frames, 100);
  screen.frame();
  EXPECT_EQ(
      screen.pixel(d->x_offset + d->buttons[0]->x_offset, d->y_offset + d->buttons[0]->y_offset),
      TOUCH_AREA_COLOR);
  // A press far outside the dialog is swallowed the same way.
  d->buttons[0]->hint_frames = 0;
  // The counter was set back to 0 first, so the 100 read below can only come from this second
  // press.
  EXPECT_TRUE(screen.press(1, 1));
  EXPECT_EQ(screen.rejected_beeps, 2);
  EXPECT_EQ(d->buttons[0]->hint_frames, 100);
  EXPECT_EQ(choices.calls, 0);
}

TEST_F(dialog_fixture, survives_a_full_redraw_of_its_owner)
{
  are_you_sure* d = show("OK", nullptr, nullptr, nullptr);
  int x = d->x_offset + d->width / 2;
  int y = d->y_offset + 30;
  EXPECT_EQ(screen.pixel(x, y), d->face_color);
  screen.request_redraw();  // as when another output takes over or the browser is resized
  // Repainting the owner covers the dialog's area, so the dialog has to be painted again in the
  // same frame.
  screen.frame();
  EXPECT_EQ(screen.pixel(x, y), d->face_color);
}

TEST_F(dialog_fixture, missing_label_keeps_its_row)
{
  are_you_sure* d = show("Yes", nullptr, "No", nullptr);
  ASSERT_NE(d->buttons[0], nullptr);
  EXPECT_EQ(d->buttons[1], nullptr);
  ASSERT_NE(d->buttons[2], nullptr);
  int bh = d->buttons[0]->height;
  // The null label leaves a null pointer in buttons[1] but still takes up a row, so "No" sits two
  // row pitches below "Yes".
  EXPECT_EQ(d->buttons[2]->y_offset - d->buttons[0]->y_offset, 2 * (bh + 10));
  // Frame: R + three rows and two gaps + the bottom margin G.
  int R = 60 + 40 + 20;
  // At this display size bh is 60, so the height is 120 + 180 + 20 + 40 = 360 and the dialog
  // starts at row (1080 - 360) / 2 = 360.
  EXPECT_EQ(d->height, R + 3 * bh + 2 * 10 + 40);
  EXPECT_EQ(d->x_offset, (1920 - d->width) / 2);
  EXPECT_EQ(d->y_offset, (1080 - d->height) / 2);
  EXPECT_EQ(d->buttons[0]->width, d->buttons[2]->width);
}

TEST(dialog, text_size_follows_the_owner)
{
  struct size_case
  {
    int w, h, font;
  };
  // Halving the display halves the font from 40 to 20, but the button padding stays at 20 pixels,
  // which gives heights of 60 and 40.
  for (size_case c : {size_case{1920, 1080, 40}, size_case{960, 540, 20}})
  {
    widget_test_display screen(c.w, c.h);
    are_you_sure* d =
        are_you_sure_show(&screen, "Please select sources to graph, or delete the graph.", nullptr,
                          "OK", nullptr, nullptr, nullptr, nullptr);
    screen.frame();
    EXPECT_EQ(d->font_size, c.font) << c.w << " x " << c.h;
    EXPECT_EQ(d->buttons[1]->font_size, c.font);
    EXPECT_EQ(d->buttons[1]->height, c.font + 20);
    screen.set_font_size(c.font);
    int message = screen.text_width(d->message);
    EXPECT_EQ(d->width, message + 2 * c.font);  // side margins G = 2 × inset = font size
  }
}

// A choice that changes the screen, clearing the owner's windows with the
// dialog among them: the dialog must not delete itself a second time.
void clear_owner(void* argument, int)
{
  static_cast<multiwindow*>(argument)->remove_all();
}

TEST(dialog, choice_may_clear_the_owner)
{
  widget_test_display screen(1920, 1080);
  are_you_sure* d =
      are_you_sure_show(&screen, "Sure?", "Yes", "No", nullptr, nullptr, clear_owner, &screen);
  screen.frame();
  EXPECT_TRUE(screen.press(d->x_offset + d->buttons[0]->x_offset + 3,
                           d->y_offset + d->buttons[0]->y_offset + 3));
  EXPECT_EQ(screen.child_count, 0);
  EXPECT_TRUE(screen.capture_list.empty());
  // One more frame shows that nothing still refers to the dialog after the owner was emptied.
  screen.frame();
}

TEST(dialog, choice_without_a_function_still_closes)
{
  widget_test_display screen(1920, 1080);
  are_you_sure* d =
      are_you_sure_show(&screen, nullptr, "OK", nullptr, nullptr, nullptr, nullptr, nullptr);
  screen.frame();
  // A null message is replaced by a single space, so the dialog still has text to measure and
  // draw.
  EXPECT_STREQ(d->message, " ");
  EXPECT_TRUE(screen.press(d->x_offset + d->buttons[0]->x_offset + 3,
                           d->y_offset + d->buttons[0]->y_offset + 3));
  EXPECT_EQ(screen.child_count, 0);
}

}  // namespace
