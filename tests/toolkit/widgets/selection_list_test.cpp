/*
 * Checks multiselect and select_one: their layout, the selection limit, disabled items, exclusive
 * choice, colours, hints and aborts. Tests that touch a list add its items first and then call
 * place(), which lays it out for 600 pixels, connects the log and draws a frame. They touch items
 * by index and compare item_selected with the events in the log. The tests without a screen work
 * on lists alone, since adding and selecting items needs no display.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/abort_message.h"
#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/multiselect.h"

namespace {

struct change_log
{
  std::vector<selection_changed_event> events;
};

bool note_change(multiselect*, selection_changed_event e, change_log* log, int, int*)
{
  log->events.push_back(e);
  return true;
}

// A list laid out for 600 pixels on a full-size display, at (100, 50).
class list_fixture : public ::testing::Test
{
 protected:
  widget_test_display screen{1920, 1080};
  change_log log;
  connection<multiselect, selection_changed_event, change_log, int, int> link{&log, 0, note_change};

  // A template, so that a select_one comes back as its own type. Items have to be added
  // beforehand, because the height computed here depends on their number.
  template <class L>
  L* place(L* list)
  {
    list->in_layout = false;
    screen.add(list, true);
    int w, h;
    list->layout(&w, &h, 600, 1.0f);
    list->set_geometry(100, 50, w, h);
    connect(list, &link);
    screen.frame();
    return list;
  }

  // Centre of item i in display coordinates.
  point item_point(multiselect* list, int i)
  {
    // Rows start below the margin and the title. With margin 18, title height 38 and pitch 46,
    // item 1 is touched at row 50 + 18 + 38 + 46 + 23 = 175.
    return point{list->x_offset + list->margin + 5, list->y_offset + list->margin +
                                                        list->title_height + list->item_pitch * i +
                                                        list->item_pitch / 2};
  }
  bool touch(multiselect* list, int i)
  {
    point p = item_point(list, i);
    return screen.press(p.x, p.y);
  }
};

TEST_F(list_fixture, layout_for_600_pixels_and_five_items)
{
  multiselect* list = new multiselect("Source(s)", -1, 0);
  for (const char* t : {"ADC A", "ADC B", "ADC C", "ADC D", "DAC A"})
    list->add_item(t, false, false);
  screen.add(list, true);
  int w, h;
  list->layout(&w, &h, 600, 1.0f);
  EXPECT_EQ(list->margin, 18);
  EXPECT_EQ(list->font_size, 35);
  EXPECT_EQ(list->item_pitch, 46);
  EXPECT_EQ(list->title_height, 35 + 3);
  // Two margins of 18, the title's 38 and five rows of 46 add up to 36 + 38 + 230 = 304.
  EXPECT_EQ(h, 304);
  screen.set_font_size(35);
  int widest = std::max(screen.text_width("Source(s)"), screen.text_width("DAC A"));
  EXPECT_EQ(w, widest + 36);

  // Half scale: the same list for 300 pixels keeps the proportions.
  list->layout(&w, &h, 300, 0.5f);
  EXPECT_EQ(list->margin, 9);
  EXPECT_EQ(list->font_size, 17);
}

TEST_F(list_fixture, limit_refuses_the_extra_item_with_the_rejected_beep)
{
  multiselect* list = new multiselect("Source(s)", 2, 0);
  list->add_item("A", true, false);
  list->add_item("B", true, false);
  list->add_item("C", false, false);
  place(list);
  // Two of two allowed items are already selected, so the third is refused and the listener hears
  // nothing.
  EXPECT_FALSE(touch(list, 2));
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_FALSE(list->item_selected[2]);
  EXPECT_TRUE(log.events.empty());

  // Touching a selected item deselects it and reports selected as false. This frees a place, so
  // the item refused before is now taken.
  EXPECT_TRUE(touch(list, 0));
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].index, 0);
  EXPECT_FALSE(log.events[0].selected);
  EXPECT_TRUE(touch(list, 2));
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[1].index, 2);
  EXPECT_TRUE(log.events[1].selected);
  EXPECT_STREQ(log.events[1].text, "C");
  EXPECT_EQ(list->count_selected(), 2);
}

TEST_F(list_fixture, disabled_items_ignore_touches)
{
  multiselect* list = new multiselect("", -1, 0);
  list->add_item("on", false, false);
  list->add_item("off", true, true);
  place(list);
  // The item was added as selected and disabled at once, and disabled wins.
  EXPECT_FALSE(list->item_selected[1]);
  EXPECT_FALSE(touch(list, 1));
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(list->title_height, 0);
}

TEST_F(list_fixture, select_one_sends_only_for_a_new_item)
{
  select_one* list = new select_one("Averaging", 0);
  for (const char* t : {"None", "Minimal", "Moderate"})
    list->add_item(t, false, false);
  place(list);
  // No item was added as selected, so the first one was chosen by itself.
  EXPECT_EQ(list->get_selected(), 0);
  // Touching the current item is consumed and beeps, but it neither deselects the item nor sends
  // an event.
  EXPECT_TRUE(touch(list, 0));
  EXPECT_EQ(screen.touch_beeps, 1);
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(list->item_selected[0]);

  EXPECT_TRUE(touch(list, 2));
  // A change sends a single event, for the item gained; the item that loses the selection is not
  // reported.
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].index, 2);
  EXPECT_TRUE(log.events[0].selected);
  EXPECT_EQ(list->get_selected(), 2);
  EXPECT_EQ(list->count_selected(), 1);

  // A selection made by the program is silent: the event count stays at one.
  list->set_selected(1);
  EXPECT_EQ(list->get_selected(), 1);
  EXPECT_EQ(log.events.size(), 1u);
}

TEST(select_one, adding_items_follows_the_exclusive_rules)
{
  select_one list("Graph Type", 0);
  list.add_item("Time", false, false);
  EXPECT_TRUE(list.item_selected[0]);
  list.add_item("Band 1", true, false);
  // Adding an item as selected takes the selection away from the earlier one.
  EXPECT_FALSE(list.item_selected[0]);
  EXPECT_TRUE(list.item_selected[1]);
  list.add_item("Band 2", false, false);
  EXPECT_FALSE(list.item_selected[2]);
  list.add_item("Reflections", true, true);
  // The last item was added as selected but disabled: it clears the previous choice without taking
  // its place, so nothing is selected.
  EXPECT_EQ(list.count_selected(), 0);
  // With nothing selected, get_selected prints an error and falls back to 0, so the output is
  // captured around that call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.get_selected(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR:  No item selected in select_one!  Ignoring.\n");
}

TEST_F(list_fixture, items_are_drawn_in_their_state_colours)
{
  multiselect* list = new multiselect("T", -1, 0);
  list->add_item("A", true, false);
  list->add_item("B", false, false);
  place(list);
  point selected = item_point(list, 0);
  point plain = item_point(list, 1);
  // Taking off the 5 added by item_point leads back to the margin. The sample is then 2 pixels
  // right of the point one margin_fifth before it, where the item's background shows.
  EXPECT_EQ(screen.pixel(selected.x - 5 - list->margin_fifth + 2, selected.y), 0x5ACB);
  EXPECT_EQ(screen.pixel(plain.x - 5 - list->margin_fifth + 2, plain.y), 0x31A6);
}

TEST_F(list_fixture, hints_outline_only_what_can_still_be_chosen)
{
  multiselect* list = new multiselect("", 1, 0);
  list->add_item("A", true, false);
  list->add_item("B", false, false);
  place(list);
  list->hint_frames = 1;
  screen.frame();
  int x0 = list->x_offset + list->highlight_x;
  int y0 = list->y_offset + list->margin;
  // The limit of 1 is used up by A. A can still be touched to deselect it and is outlined, while B
  // would be refused and is not.
  EXPECT_EQ(screen.pixel(x0, y0), TOUCH_AREA_COLOR);
  EXPECT_NE(screen.pixel(x0, y0 + list->item_pitch), TOUCH_AREA_COLOR);
}

TEST(multiselect, overfilling_and_recolouring_a_missing_item_abort)
{
  multiselect list("", -1, 0);
  // Twenty items fill the list, so the next add_item must abort, and index 20 is the first one
  // that does not exist.
  for (int i = 0; i < 20; i++)
    list.add_item("x", false, false);
  EXPECT_ABORT_WITH_MESSAGE(list.add_item("y", false, false),
                            "Error: adding more items to multiselect than it will hold.");
  EXPECT_ABORT_WITH_MESSAGE(list.set_item_text_color(20, 0),
                            "ERROR: setting text color of nonexistent item 20 in multiselect");
  // Repeated for select_one because it reports the overflow under its own name.
  select_one one("", 0);
  for (int i = 0; i < 20; i++)
    one.add_item("x", false, false);
  EXPECT_ABORT_WITH_MESSAGE(one.add_item("y", false, false),
                            "Error: adding more items to select_one than it will hold.");
}

}  // namespace
