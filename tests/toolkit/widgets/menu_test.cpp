/*
 * Checks how a menu sizes its tabs, opens an entry on a touch, runs actions and draws hints, and
 * how a hotspot passes events to its function. The fixture's root menu holds an action, two filled
 * sub-menus and an empty one, at indices 0 to 3. A frame is drawn before any tab is touched,
 * because tab positions are read from the menu afterwards. Touches go through the display, and the
 * tests then compare the selected index, beep counters and pixels.
 */
#include "toolkit/widgets/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/hotspot.h"

namespace {

struct action_log
{
  std::vector<int> calls;
};

void note_action(menu_action*, int selected, void* argument)
{
  static_cast<action_log*>(argument)->calls.push_back(selected);
}

// A sub-menu with one entry, so its tab can be touched.
menu* filled_menu(const char* title)
{
  menu* m = new menu(title, 0);
  m->add_item(new menu("inner", 0));
  return m;
}

struct tab_case
{
  int width, height, entries, font, pitch;
};

TEST(menu, tab_sizes_follow_the_display)
{
  // With the same display, going from 6 to 40 entries shrinks the font from 43 to 19 so that the
  // tabs still fit.
  const tab_case cases[] = {
      {1920, 1080, 6, 43, 57},
      {1920, 1080, 40, 19, 25},
      {480, 270, 6, 8, 14},
  };
  for (const tab_case& c : cases)
  {
    widget_test_display screen(c.width, c.height);
    menu* m = new menu("Main menu", 0);
    for (int i = 0; i < c.entries; i++)
      m->add_item(filled_menu("Entry"));
    screen.add(m, true);
    screen.frame();
    EXPECT_EQ(m->tab_font_size, c.font) << c.width << " " << c.entries;
    EXPECT_EQ(m->tab_pitch, c.pitch) << c.width << " " << c.entries;
    // Integer division matters here. For 480 pixels u is 5 and u / 2 is 2, so the second tab
    // starts at row 5 + 2 + 14 = 21; for 1920 with 6 entries it is 20 + 10 + 57 = 87.
    int u = c.width / 96;
    EXPECT_EQ(m->tabs_top, u);
    menu* second = m->child_at(1);
    EXPECT_EQ(second->tab.y_offset, u + u / 2 + c.pitch);
    EXPECT_EQ(second->tab.x_offset, 2 * u);
  }
}

// A main menu on a full-size display: an action, two sub-menus and an empty one.
class menu_fixture : public ::testing::Test
{
 protected:
  widget_test_display screen{1920, 1080};
  action_log actions;
  menu* root = new menu("Main menu", 0);
  menu_action* go = new menu_action("Go to Graphs", note_action, &actions);
  menu* first = filled_menu("Graph Setup");
  menu* second = filled_menu("Trigger Source");
  menu* empty = new menu("Documents", 0);

  void SetUp() override
  {
    root->add_item(go);
    root->add_item(first);
    root->add_item(second);
    root->add_item(empty);
    screen.add(root, true);
    screen.frame();
  }

  // Tab offsets are relative to the root menu. The point lies 5 pixels inside the tab's left edge
  // at half its height, so it is valid only after a frame has placed the tabs.
  point tab_point(menu* m)
  {
    return point{root->x_offset + m->tab.x_offset + 5,
                 root->y_offset + m->tab.y_offset + m->tab.height / 2};
  }
  bool press_tab(menu* m)
  {
    point p = tab_point(m);
    return screen.press(p.x, p.y);
  }
};

TEST_F(menu_fixture, first_selectable_entry_starts_selected)
{
  // The action at index 0 cannot stay open, so the first sub-menu, at index 1, is chosen instead.
  // The action still gets a tab of its own.
  EXPECT_EQ(root->selected, 1);
  EXPECT_TRUE(go->tab.height > 0);
  EXPECT_EQ(first->x_offset, root->content_x);
}

TEST_F(menu_fixture, touching_a_tab_opens_its_entry)
{
  EXPECT_TRUE(press_tab(second));
  EXPECT_EQ(root->selected, 2);
  EXPECT_EQ(screen.touch_beeps, 1);
  // The press changes the selection at once, but the newly opened entry gets its place beside the
  // tabs only with the next frame.
  screen.frame();
  EXPECT_EQ(second->x_offset, root->content_x);
  EXPECT_EQ(second->width, root->width - root->content_x);
}

TEST_F(menu_fixture, touching_the_open_tab_only_consumes)
{
  screen.changed = false;
  // Cleared by hand, so that a set flag after the press could only come from the press itself.
  root->needs_redraw = false;
  EXPECT_TRUE(press_tab(first));
  EXPECT_EQ(screen.beeps(), 0);
  EXPECT_FALSE(root->needs_redraw);
  EXPECT_EQ(root->selected, 1);
}

TEST_F(menu_fixture, an_action_runs_and_the_selection_stays)
{
  EXPECT_TRUE(press_tab(go));
  // The function receives 1, which is not the action's own index of 0.
  EXPECT_EQ(actions.calls, std::vector<int>{1});
  EXPECT_EQ(screen.touch_beeps, 1);
  EXPECT_EQ(root->selected, 1);
}

TEST_F(menu_fixture, empty_sub_menu_cannot_be_touched)
{
  // An entry without items refuses the touch: the press is not consumed, the rejected beep sounds
  // and the open entry stays open.
  EXPECT_FALSE(press_tab(empty));
  EXPECT_EQ(root->selected, 1);
  EXPECT_EQ(screen.rejected_beeps, 1);
}

TEST_F(menu_fixture, drags_and_releases_are_consumed_anywhere)
{
  EXPECT_TRUE(screen.drag(1500, 900));
  EXPECT_TRUE(screen.release(1200, 1060));
  EXPECT_TRUE(screen.send(EVENT_WHEEL, 700, 300));
}

TEST_F(menu_fixture, deselect_tells_the_entry_and_clears_the_selection)
{
  root->deselect();
  EXPECT_EQ(root->selected, -1);
  // With nothing open, opening an entry lays the menu out again.
  root->needs_redraw = false;
  root->select(2);
  EXPECT_TRUE(root->needs_redraw);
  screen.frame();
  EXPECT_EQ(second->x_offset, root->content_x);
}

TEST_F(menu_fixture, hints_outline_the_tabs_that_can_be_touched)
{
  // The flag is shared by all widgets and outlives the test, so it is set for one frame and put
  // back at once.
  show_touch_areas = true;
  screen.frame();
  show_touch_areas = false;
  int u = root->unit;
  auto outlined = [&](menu* m) {
    // With u = 20 the column is 4 - 20 = 16 pixels left of the tab's offset, which is where the
    // outline runs.
    return screen.pixel(root->x_offset + m->tab.x_offset + u / 5 - u,
                        root->y_offset + m->tab.y_offset + m->tab.height / 2) == TOUCH_AREA_COLOR;
  };
  EXPECT_TRUE(outlined(go));
  EXPECT_FALSE(outlined(first));  // open
  EXPECT_TRUE(outlined(second));
  EXPECT_FALSE(outlined(empty));
}

TEST_F(menu_fixture, open_tab_is_highlighted)
{
  point open = tab_point(first);
  point closed = tab_point(second);
  // tab_point lies 5 pixels inside the tab, so subtracting 10 samples 5 pixels to its left: the
  // highlight reaches beyond the tab's own rectangle.
  EXPECT_EQ(screen.pixel(open.x - 10, open.y), root->tab_highlight_color);
  EXPECT_EQ(screen.pixel(closed.x - 10, closed.y), root->tab_column_color);
}

bool count_event(hotspot<display>*, event* e, void* argument)
{
  static_cast<std::vector<int>*>(argument)->push_back(e->type);
  // The result is what the display's send and press calls return, so refusing one event type shows
  // that the answer is passed back.
  return e->type != EVENT_KEY_DOWN;
}

TEST(hotspot, hands_every_event_to_its_function)
{
  widget_test_display screen(1920, 1080);
  std::vector<int> seen;
  hotspot<display>* corner = new hotspot<display>(&screen, count_event, &seen, true);
  // A hotspot starts outside the layout, so the test need not clear the flag before setting the
  // geometry.
  EXPECT_FALSE(corner->in_layout);
  screen.add(corner, true);
  corner->set_geometry(0, 0, 140, 140);
  screen.frame();
  EXPECT_TRUE(screen.press(10, 10));
  EXPECT_TRUE(screen.release(10, 10));
  EXPECT_FALSE(screen.send(EVENT_KEY_DOWN, 10, 10));
  EXPECT_EQ(seen, (std::vector<int>{EVENT_PRESS, EVENT_RELEASE, EVENT_KEY_DOWN}));
  show_touch_areas = true;
  screen.frame();
  show_touch_areas = false;
  EXPECT_EQ(screen.pixel(139, 70), TOUCH_AREA_COLOR);
}

}  // namespace
