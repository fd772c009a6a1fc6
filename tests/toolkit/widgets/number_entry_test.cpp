/*
 * Checks a number_box and the numeric_entry keypad it opens, from key touches to the double that
 * receives the value. A box test touches the box, finds the keypad among the screen's children,
 * presses its keys and then reads frequency, the log and the beep counters. A unit key offers the
 * text to the box: a value in range is stored, reported and closes the keypad, while a refused one
 * leaves it open. The later tests build a keypad directly to check its key rules, its geometry and
 * what happens when acceptance clears the owner.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/number_box.h"
#include "toolkit/widgets/numeric_entry.h"

namespace {

// The box is built for group 7, so "Raw" in group 0 is left out. The number after the label
// converts from the stored value to the shown unit: 500 Hz times 0.001 is 0.5 kHz.
const axis_scale frequency_units[] = {
    {0, "Raw", 1, false},
    {7, "Hz", 1, true},
    {7, "kHz", 0.001, false},
};

struct value_log
{
  std::vector<double> values;
};

bool note_value(number_box*, double x, value_log* log, int, int*)
{
  log->values.push_back(x);
  return true;
}

// Returns null when no keypad is on the screen, which the tests use to tell that it has closed.
numeric_entry* open_keypad(widget_test_display& screen)
{
  for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
    if (numeric_entry* pad = dynamic_cast<numeric_entry*>(e->item))
      return pad;
  return nullptr;
}

// Touches the middle of a key, whose offset is relative to the keypad. The press may close the
// keypad, so pad and key may be invalid on return.
void press_key(widget_test_display& screen, numeric_entry* pad, button* key)
{
  screen.press(pad->x_offset + key->x_offset + key->width / 2,
               pad->y_offset + key->y_offset + key->height / 2);
}

// A frequency box (0 … 1000 Hz, shown in Hz and kHz) on a full-size display.
class number_box_fixture : public ::testing::Test
{
 protected:
  widget_test_display screen{1920, 1080};
  // Declared before box, which is given its address and writes accepted values through it.
  double frequency = 250;
  value_log log;
  number_box* box = new number_box("Frequency", &frequency, frequency_units, 3, 7, 35, 20, 0, 1000,
                                   20, 0xFFFF, 0x2945);
  connection<number_box, double, value_log, int, int> link{&log, 0, note_value};

  void SetUp() override
  {
    box->in_layout = false;
    screen.add(box, true);
    int w, h;
    // The box is outside the layout, so its size for an available width of 400 is asked for here
    // and handed to set_geometry.
    box->layout(&w, &h, 400, 1.0f);
    box->set_geometry(50, 60, w, h);
    connect(box, &link);
    screen.frame();
  }

  numeric_entry* open()
  {
    screen.press(box->x_offset + box->width / 2, box->y_offset + box->height / 2);
    // The keypad needs a frame before its keys have positions that press_key can use.
    screen.frame();
    return open_keypad(screen);
  }

  // Types the characters ("0" … "9", ".", "-", "D") on the open keypad.
  void type(numeric_entry* pad, const char* keys)
  {
    for (const char* k = keys; *k; k++)
    {
      // Any character without a case of its own must be a digit, because it is used as an index:
      // '7' - '0' gives 7. Anything else would read outside digit_keys.
      button* key = *k == '.'   ? pad->point_key
                    : *k == '-' ? pad->sign_key
                    : *k == 'D' ? pad->exit_key
                                : pad->digit_keys[*k - '0'];
      press_key(screen, pad, key);
    }
  }
};

TEST_F(number_box_fixture, layout_counts_the_units_of_its_group)
{
  int w, h;
  box->layout(&w, &h, 400, 1.0f);
  EXPECT_EQ(box->shown_units, 2);
  // 35 + 25 + 5 + 2 rows of 35 + one gap of 24 + 40.
  EXPECT_EQ(h, 35 + 25 + 5 + 70 + 24 + 40);
  screen.set_font_size(35);
  // Room is kept for a sign, a point and ten digits, so the box need not grow with its value.
  int V = screen.text_width("-8.888888888");
  int L = screen.text_width("kHz");
  EXPECT_EQ(w, 40 + std::max(L + 20 + V, screen.text_width("Frequency")));
}

TEST_F(number_box_fixture, a_touch_opens_the_keypad_with_the_units_in_the_last_slots)
{
  numeric_entry* pad = open();
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(screen.touch_beeps, 1);
  EXPECT_STREQ(pad->title, "Frequency");
  // There are four unit slots, filled from the end: two units leave slots 0 and 1 null and put kHz
  // in slot 3.
  EXPECT_EQ(pad->unit_keys[0], nullptr);
  EXPECT_EQ(pad->unit_keys[1], nullptr);
  EXPECT_STREQ(pad->unit_labels[2], "Hz");
  EXPECT_STREQ(pad->unit_labels[3], "kHz");
  EXPECT_TRUE(pad->no_sign);
  EXPECT_FALSE(pad->integer_only);
}

TEST_F(number_box_fixture, unit_key_divides_by_the_factor)
{
  numeric_entry* pad = open();
  type(pad, "0.5");
  // Slot 3 is kHz, so the typed 0.5 becomes 0.5 / 0.001 = 500, and the listener gets this
  // converted value rather than the typed one.
  press_key(screen, pad, pad->unit_keys[3]);
  EXPECT_DOUBLE_EQ(frequency, 500);
  ASSERT_EQ(log.values.size(), 1u);
  EXPECT_DOUBLE_EQ(log.values[0], 500);
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_EQ(open_keypad(screen), nullptr);
  EXPECT_TRUE(screen.capture_list.empty());
}

TEST_F(number_box_fixture, out_of_range_keeps_the_keypad_open)
{
  numeric_entry* pad = open();
  type(pad, "2");
  // 2 kHz is 2000 Hz, above the limit of 1000. Both the stored value and the typed text are kept,
  // so the entry can be corrected.
  press_key(screen, pad, pad->unit_keys[3]);
  EXPECT_DOUBLE_EQ(frequency, 250);
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(open_keypad(screen), pad);
  EXPECT_STREQ(pad->text, "2");
  EXPECT_TRUE(log.values.empty());
}

TEST_F(number_box_fixture, exit_on_an_empty_entry_closes_without_change)
{
  numeric_entry* pad = open();
  screen.frame();
  EXPECT_STREQ(pad->exit_key->label, "Exit");
  type(pad, "7");
  screen.frame();
  EXPECT_STREQ(pad->exit_key->label, "Del");
  // The first D deletes the 7 and the second finds an empty entry and exits. That exit gives the
  // accepted beep but stores and reports nothing.
  type(pad, "DD");
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_EQ(open_keypad(screen), nullptr);
  EXPECT_DOUBLE_EQ(frequency, 250);
  EXPECT_TRUE(log.values.empty());
}

TEST_F(number_box_fixture, keypad_survives_a_full_redraw_of_its_owner)
{
  numeric_entry* pad = open();
  int x = pad->x_offset + pad->width / 2;
  int y = pad->y_offset + pad->height - 25;  // face below the last key row
  EXPECT_EQ(screen.pixel(x, y), pad->face_color);
  screen.request_redraw();
  screen.frame();
  EXPECT_EQ(screen.pixel(x, y), pad->face_color);
}

TEST_F(number_box_fixture, range_has_a_tolerance_of_one_millionth)
{
  box->shown_units = 0;  // take the text as it is
  // One millionth of the 1000-wide range is 0.001, so 1000.0005 passes and 1000.002 does not. The
  // accepted value is stored as typed, not pulled back to the limit.
  EXPECT_TRUE(box->set_from_text("1000.0005", 3));
  EXPECT_DOUBLE_EQ(frequency, 1000.0005);
  EXPECT_FALSE(box->set_from_text("1000.002", 3));
  EXPECT_TRUE(box->set_from_text("-0.0009", 3));
  EXPECT_FALSE(box->set_from_text("-0.002", 3));
  // Text without a digit is refused, but an empty text is accepted, which is what lets an empty
  // entry exit.
  for (const char* not_a_number : {"-", "-.", "."})
    EXPECT_FALSE(box->set_from_text(not_a_number, 3));
  EXPECT_TRUE(box->set_from_text("", 3));
}

TEST_F(number_box_fixture, stray_press_outlines_the_keys)
{
  numeric_entry* pad = open();
  // With a point already typed the point key can do nothing more, so the stray press below must
  // leave it without a hint.
  type(pad, ".");
  screen.press(pad->x_offset + 3, pad->y_offset + 3);
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(pad->digit_keys[5]->hint_frames, 100);
  EXPECT_EQ(pad->point_key->hint_frames, 0);  // a second point is not possible
  EXPECT_EQ(pad->exit_key->hint_frames, 100);
  EXPECT_TRUE(screen.press(1900, 1070));  // swallowed too
}

// Key rules, on a keypad of its own.

struct entry_case
{
  const char* keys;
  const char* text;
  int touch_beeps;
  int rejected_beeps;
};

TEST(numeric_entry, key_rules)
{
  // At most eleven digits fit, and the sign is not counted among them. A refused digit gives the
  // rejected beep, while a second point is ignored in silence, so "1..5" beeps three times for
  // four keys. Deleting the point allows a new one. The minus key toggles: it puts a sign in front
  // of "5" and takes it away from "-5".
  const entry_case cases[] = {
      {"123456789012", "12345678901", 11, 1},
      {"-123456789012", "-12345678901", 12, 1},
      {"1..5", "1.5", 3, 0},
      {"1.D.5", "1.5", 5, 0},
      {"12D", "1", 3, 0},
      {"5-", "-5", 2, 0},
      {"-5-", "5", 3, 0},
      {"", "", 0, 0},
  };
  for (const entry_case& c : cases)
  {
    widget_test_display screen(1920, 1080);
    // No add() follows, since the constructor is given the screen and the keypad places itself
    // there.
    numeric_entry* pad = new numeric_entry(&screen, "Level", nullptr, nullptr, nullptr, "Volts",
                                           false, false, nullptr, nullptr);
    screen.frame();
    for (const char* k = c.keys; *k; k++)
      pad->key_pressed(*k);
    EXPECT_STREQ(pad->text, c.text) << c.keys;
    EXPECT_EQ(screen.touch_beeps, c.touch_beeps) << c.keys;
    EXPECT_EQ(screen.rejected_beeps, c.rejected_beeps) << c.keys;
  }
}

TEST(numeric_entry, geometry_at_full_size)
{
  widget_test_display screen(1920, 1080);
  numeric_entry* pad = new numeric_entry(&screen, "Frequency", nullptr, nullptr, "MHz", "GHz",
                                         false, false, nullptr, nullptr);
  screen.frame();
  screen.set_font_size(80);
  int kw = screen.text_width("+/-") + 20;
  int kh = 100;
  int U =
      std::max({screen.text_width("Exit"), screen.text_width("MHz"), screen.text_width("GHz")}) +
      20;
  // Three keys with two gaps of 10 between them.
  int P = 20 + 3 * kw;
  EXPECT_EQ(pad->width, P + 40 + 20 + U + 40);
  // The key rows start at 245, and four rows of 100 with three gaps of 10 take 430. With a bottom
  // margin of 40 that makes 715.
  EXPECT_EQ(pad->height, 715);
  EXPECT_EQ(pad->x_offset, (1920 - pad->width) / 2);
  EXPECT_EQ(pad->y_offset, (1080 - 715) / 2);
  const int y0 = 245;
  struct key_place
  {
    button* key;
    int x, y, w;
  };
  // Digits run from left to right and downwards, so 5 is in the middle of the second row. The unit
  // keys share the rows of the pad: slot 2 is at 245 + 220 = 465 and slot 3 at 245 + 330 = 575.
  for (key_place k : {key_place{pad->digit_keys[1], 40, y0, kw},
                      key_place{pad->digit_keys[5], 40 + kw + 10, y0 + kh + 10, kw},
                      key_place{pad->digit_keys[9], 40 + 2 * (kw + 10), y0 + 2 * (kh + 10), kw},
                      key_place{pad->sign_key, 40, y0 + 3 * (kh + 10), kw},
                      key_place{pad->digit_keys[0], 40 + kw + 10, y0 + 3 * (kh + 10), kw},
                      key_place{pad->point_key, 40 + 2 * (kw + 10), y0 + 3 * (kh + 10), kw},
                      key_place{pad->exit_key, 40 + P + 20, 140, U},
                      key_place{pad->unit_keys[2], 40 + P + 20, y0 + 2 * (kh + 10), U},
                      key_place{pad->unit_keys[3], 40 + P + 20, y0 + 3 * (kh + 10), U}})
  {
    EXPECT_EQ(k.key->x_offset, k.x) << k.key->label;
    EXPECT_EQ(k.key->y_offset, k.y) << k.key->label;
    EXPECT_EQ(k.key->width, k.w) << k.key->label;
    EXPECT_EQ(k.key->height, kh) << k.key->label;
    EXPECT_EQ(k.key->font_size, 80);
  }
}

TEST(numeric_entry, keypad_without_sign_fits_a_small_screen)
{
  for (int w : {960, 480})
  {
    widget_test_display screen(w, w * 9 / 16);
    numeric_entry* pad = new numeric_entry(&screen, "Rate", nullptr, nullptr, nullptr, "MHz", false,
                                           true, nullptr, nullptr);
    screen.frame();
    EXPECT_LE(pad->height, screen.height) << w;
    EXPECT_GE(pad->y_offset, 0) << w;
    // The sign key waits out of sight at the bottom-right corner.
    EXPECT_EQ(pad->x_offset + pad->sign_key->x_offset, screen.width);
    EXPECT_EQ(pad->y_offset + pad->sign_key->y_offset, screen.height);
  }
}

// An entry whose acceptance changes the screen, clearing the owner's windows,
// keypad included: the keypad must not delete itself a second time.
bool clear_owner(void* argument, const char*, int)
{
  static_cast<multiwindow*>(argument)->remove_all();
  // Returning true accepts the entry, so the keypad goes on to close although remove_all has
  // already removed it.
  return true;
}

TEST(numeric_entry, accepted_entry_may_clear_the_owner)
{
  widget_test_display screen(1920, 1080);
  numeric_entry* pad = new numeric_entry(&screen, "Rate", nullptr, nullptr, nullptr, "MHz", false,
                                         true, clear_owner, &screen);
  screen.frame();
  pad->key_pressed('5');
  press_key(screen, pad, pad->unit_keys[3]);
  EXPECT_EQ(screen.child_count, 0);
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_TRUE(screen.capture_list.empty());
  EXPECT_TRUE(screen.press(10, 10));  // nothing left to take it; the display answers
}

TEST(numeric_entry, integer_keypad_has_no_point)
{
  widget_test_display screen(1920, 1080);
  numeric_entry* pad = new numeric_entry(&screen, nullptr, nullptr, nullptr, nullptr, "Enter", true,
                                         false, nullptr, nullptr);
  screen.frame();
  // An integer keypad has a null point_key, so code that walks the keys must check it first.
  EXPECT_EQ(pad->point_key, nullptr);
  EXPECT_STREQ(pad->title, " ");
}

}  // namespace
