// Lays out every widget in its states on a full-size and a half-size display
// and saves the screens as PNG files in widget_gallery/, to be looked at.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/are_you_sure.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/menu.h"
#include "toolkit/widgets/multiselect.h"
#include "toolkit/widgets/number_box.h"
#include "toolkit/widgets/numeric_entry.h"

namespace {

// The Volts factor is 1/32768 and the Millivolts factor a thousand times that, so 16384 raw
// corresponds to 0.5 Volts or 500 Millivolts. The 3 after units in the number_box call matches the
// entries here.
const axis_scale units[] = {
    {0, "Raw Value", 1, true},
    {0, "Volts", 0.000030517578125, false},
    {0, "Millivolts", 0.030517578125, false},
};

// The number box is given the address of this, so it sits at namespace scope and outlasts the
// screens built inside the tests.
double level = -1234.5;

// Puts the display size into the file name, as in widgets_960x540.png, so the two sizes do not
// overwrite each other. A failed save is reported with its path and the test goes on.
void save(widget_test_display& screen, const char* name)
{
  mkdir("widget_gallery", 0755);
  char file[200];
  snprintf(file, sizeof file, "widget_gallery/%s_%dx%d.png", name, screen.width, screen.height);
  EXPECT_TRUE(screen.save_png(file)) << file;
}

// Places a widget by hand. x and y are in 1920 x 1080 coordinates and are scaled here, so x = 1300
// lands at 650 with s = 0.5, while available goes to layout() unscaled. layout() has to run before
// set_geometry(), which needs the size it works out. The widget comes back in its own type so that
// the caller can set hint_frames.
template <class W>
W* put(widget_test_display& screen, W* w, float x, float y, int available, float s)
{
  w->in_layout = false;
  screen.add(w, true);
  int width, height;
  w->layout(&width, &height, available, s);
  w->set_geometry((int)(x * s), (int)(y * s), width, height);
  return w;
}

// Lists, buttons and a number box side by side, some with their hints on.
void widgets_screen(widget_test_display& screen, float s)
{
  multiselect* sources = new multiselect("Source(s)", 2, 0x2945);
  sources->add_item("ADC A", true, false);
  sources->add_item("ADC B", true, false);
  sources->add_item("ADC C", false, false);
  sources->add_item("DAC A Loopback", false, true);
  put(screen, sources, 40, 40, 600, s);

  select_one* type = new select_one("Graph Type", 0x2945);
  // strcmp gives 0 on a match, so Band 1 alone gets the first flag and Impulse Response alone the
  // second.
  for (const char* t : {"Time", "Band 1", "Band 1 Xfer Mag", "Band 2", "Impulse Response"})
    type->add_item(t, !strcmp(t, "Band 1"), !strcmp(t, "Impulse Response"));
  put(screen, type, 480, 40, 600, s)->hint_frames = 1000;

  select_one* averaging = new select_one("", 0x2945);
  for (const char* t : {"None", "Minimal", "Moderate", "Large", "Huge", "Immense"})
    averaging->add_item(t, !strcmp(t, "Huge"), false);
  put(screen, averaging, 1000, 40, 400, s);

  number_box* box = put(screen,
                        new number_box("Trigger Level", &level, units, 3, 0, 35, 20, -32768, 32767,
                                       20, 0xFFFF, 0x2945),
                        1300, 40, 400, s);
  box->hint_frames = 1000;

  button* plain = new button("Delete", (int)(40 * s), 10, 10, 0xF800, 0x5800, 0, -1);
  plain->in_layout = false;
  screen.add(plain, true);
  int w, h;
  // Buttons take their size from preferred_size() rather than layout(), so the steps of put() are
  // repeated here.
  plain->preferred_size(&w, &h, 0, s);
  plain->set_geometry((int)(40 * s), (int)(760 * s), w, h);

  button* hinted =
      new button("OK", (int)(40 * s), (int)(20 * s), (int)(10 * s), 0x6E2D, 0x5ACB, 0, -1);
  hinted->in_layout = false;
  screen.add(hinted, true);
  hinted->preferred_size(&w, &h, 0, s);
  hinted->set_geometry((int)(300 * s), (int)(760 * s), w, h);
  hinted->hint_frames = 1000;
}

// Hand-placed windows are not repainted by the display's own redraw, which a
// dialog opening asks for; the screen behind it is painted again here.
void quiet_background(widget_test_display& screen)
{
  for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
  {
    e->item->request_redraw();
    // The casts give null for children of other types. Without this, hints switched on by
    // widgets_screen() could still show around the dialog.
    if (multiselect* list = dynamic_cast<multiselect*>(e->item))
      list->hint_frames = 0;
    if (number_box* box = dynamic_cast<number_box*>(e->item))
      box->hint_frames = 0;
    if (button* key = dynamic_cast<button*>(e->item))
      key->hint_frames = 0;
  }
}

// Takes the smaller ratio so that the 1920 x 1080 arrangement fits both ways: 960 x 540 gives 0.5.
float scale_of(widget_test_display& screen)
{
  return std::min(screen.width / 1920.0f, screen.height / 1080.0f);
}

class gallery : public ::testing::TestWithParam<int>
{
 protected:
  int w() { return GetParam(); }
  int h() { return GetParam() * 9 / 16; }
};

TEST_P(gallery, widgets)
{
  widget_test_display screen(w(), h());
  widgets_screen(screen, scale_of(screen));
  screen.frame();
  save(screen, "widgets");
}

TEST_P(gallery, dialog)
{
  widget_test_display screen(w(), h());
  widgets_screen(screen, scale_of(screen));
  screen.frame();
  are_you_sure* d = are_you_sure_show(&screen, "Warning: New Frequency will be inexact.", "Cancel",
                                      nullptr, "Accept", nullptr, nullptr, nullptr);
  quiet_background(screen);
  screen.frame();
  save(screen, "dialog");
  // When no window takes the press, send() sets show_touch_areas, and the next frame() draws the
  // hints after the widgets.
  screen.press(d->x_offset + 5, d->y_offset + 5);  // stray press: the buttons are outlined
  screen.frame();
  save(screen, "dialog_hints");
}

TEST_P(gallery, keypad)
{
  widget_test_display screen(w(), h());
  widgets_screen(screen, scale_of(screen));
  screen.frame();
  numeric_entry* pad = new numeric_entry(&screen, "Trigger Level", nullptr, "Raw Value", "Volts",
                                         "Millivolts", false, false, nullptr, nullptr);
  quiet_background(screen);
  screen.frame();
  save(screen, "keypad_empty");
  // Keys go straight to the keypad, so no key positions are needed; together they spell -12.5.
  for (char c : {'-', '1', '2', '.', '5'})
    pad->key_pressed(c);
  screen.frame();
  save(screen, "keypad_text");
  numeric_entry* rate = new numeric_entry(&screen, "Sampling Rate", nullptr, nullptr, nullptr,
                                          "MHz", false, true, nullptr, nullptr);
  // The first keypad goes before the next frame, which leaves the second one alone in front of the
  // widgets.
  delete pad;
  quiet_background(screen);
  screen.frame();
  screen.press(rate->x_offset + 5, rate->y_offset + 5);
  screen.frame();
  save(screen, "keypad_no_sign_hints");
}

menu* entry_with_lists(const char* title)
{
  menu* m = new menu(title, 0);
  m->add_item(new menu("Sub entry", 0));
  return m;
}

void no_action(menu_action*, int, void*) {}

TEST_P(gallery, menu)
{
  widget_test_display screen(w(), h());
  menu* root = new menu("Main menu", 0);
  root->add_item(new menu_action("Go to Graphs", no_action, nullptr));
  menu* setup = new menu("Graph Setup", 0);
  setup->add_item(new menu_action("New Graph", no_action, nullptr));
  for (const char* g : {"Graph 0", "Graph 1", "Graph 2"})
    setup->add_item(entry_with_lists(g));
  root->add_item(setup);
  root->add_item(entry_with_lists("Trigger Source"));
  root->add_item(entry_with_lists("ADC Control"));
  root->add_item(entry_with_lists("DAC Control"));
  root->add_item(entry_with_lists("Configuration"));
  root->add_item(new menu("Documents", 0));
  screen.add(root, true);
  setup->select(2);
  screen.frame();
  save(screen, "menu");
  // Set directly instead of through a stray press, and put back after the frame because later
  // tests would inherit the global. Saving can wait until then, as the hints are already in the
  // pixel buffer.
  show_touch_areas = true;
  screen.frame();
  show_touch_areas = false;
  save(screen, "menu_hints");
}

// The four tests run at both widths, which makes eight pictures per size, sixteen in all.
INSTANTIATE_TEST_SUITE_P(sizes, gallery, ::testing::Values(1920, 960));

}  // namespace
