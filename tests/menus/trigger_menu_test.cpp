/*
 * Drives the trigger menu's source list and level box on a test screen and checks what reaches the
 * globals trigger_source and trigger_level. The fixture puts both back to free run and level 0
 * before a menu is built, because a new menu takes its selection from trigger_source. show() then
 * adds the menu and draws one frame, so sizes and pixels can be read afterwards.
 */
#include <cstring>

#include "core/trigger.h"
#include "menus/menu_trigger_select.h"
#include "tests/menus/converter_board.h"

namespace {

class trigger_menu : public converter_board
{
 protected:
  void SetUp() override
  {
    load();
    trigger_source = -1;
    trigger_level = 0;
  }

  menu_trigger_select* show()
  {
    menu_trigger_select* m = new menu_trigger_select("Trigger Source", 0);
    m->in_layout = false;
    screen.add(m, true);
    m->set_geometry(300, 0, 1620, 1080);
    screen.frame();
    return m;
  }
};

TEST_F(trigger_menu, lists_the_four_adcs_in_software_order_then_free_run)
{
  menu_trigger_select* m = show();
  select_one* list = m->source_list;
  ASSERT_EQ(list->item_count, 5);
  EXPECT_EQ(trigger_list_count, 5);
  const char* names[] = {"ADC A", "ADC B", "ADC C", "ADC D", "Free Run"};
  for (int i = 0; i < 5; i++)
    EXPECT_STREQ(list->item_text[i], names[i]);
  EXPECT_EQ(list->item_text_color[0], 0xF800);
  EXPECT_EQ(list->item_selected_color[0], 18 << 11 | 5 << 5 | 2);  // half of 0xF800
  EXPECT_EQ(list->item_selected_color[4], 0x7BEF);
  EXPECT_EQ(list->get_selected(), 4);

  struct
  {
    // Items 0 to 3 stand for the source of the same number, while item 4 stands for -1. Free run
    // is already selected at the start, so the first case picks another item.
    int item;
    int32_t source;
  } cases[] = {{1, 1}, {4, -1}, {3, 3}, {0, 0}};
  for (auto c : cases)
  {
    list->select_item(c.item);
    EXPECT_EQ(trigger_source, c.source) << c.item;
  }
}

TEST_F(trigger_menu, a_rebuilt_menu_shows_the_choice_that_outlived_the_last)
{
  struct
  {
    int32_t source;
    int selected;
  } cases[] = {{2, 2}, {-1, 4}, {7, 4}};  // 7: no such source here, so free run
  for (auto c : cases)
  {
    trigger_source = c.source;
    menu_trigger_select* m = show();
    EXPECT_EQ(m->source_list->get_selected(), c.selected) << c.source;
    // Showing the menu also writes back: source 7 selects item 4 and leaves trigger_source at -1.
    EXPECT_EQ(trigger_source, c.selected == 4 ? -1 : c.source);
    screen.delete_child(m);
  }
}

TEST_F(trigger_menu, the_level_box_takes_raw_counts_volts_and_millivolts)
{
  menu_trigger_select* m = show();
  number_box* box = m->level_box;
  EXPECT_EQ(box->shown_units, 3);
  EXPECT_STREQ(box->group_unit(0)->name, "Raw Value");
  EXPECT_STREQ(box->group_unit(1)->name, "Volts");
  EXPECT_STREQ(box->group_unit(2)->name, "Millivolts");
  EXPECT_DOUBLE_EQ(box->group_unit(1)->factor, 1.0 / 65536);
  EXPECT_DOUBLE_EQ(box->group_unit(2)->factor, 1000.0 / 65536);
  // With three units the keypad's unit keys are slots 1 to 3.
  struct
  {
    const char* text;
    int slot;
    bool accepted;
    // The level expected after the call, so the rows depend on their order: a refused text leaves
    // the level of the row before. 0.5 V is 0.5 * 65536 = 32768 counts, refused just as the raw
    // 32768 is, while -0.5 V gives -32768 and is taken.
    double level;
  } cases[] = {
      {"0.25", 2, true, 16384},    {"0.5", 2, false, 16384},    {"100", 3, true, 6553.6},
      {"-32768", 1, true, -32768}, {"32768", 1, false, -32768}, {"-0.5", 2, true, -32768},
  };
  for (auto c : cases)
  {
    EXPECT_EQ(box->set_from_text(c.text, c.slot), c.accepted) << c.text;
    EXPECT_DOUBLE_EQ(trigger_level, c.level) << c.text;
  }
}

TEST_F(trigger_menu, draws_one_panel_around_the_list_and_the_box)
{
  menu_trigger_select* m = show();
  EXPECT_EQ(m->unit, 13);
  EXPECT_EQ(m->list_x, 26);
  EXPECT_EQ(m->list_y, 26);
  EXPECT_EQ(m->box_x, 39 + m->list_w);
  EXPECT_EQ(m->source_list->x_offset, m->list_x);
  EXPECT_EQ(m->level_box->x_offset, m->box_x);
  // The panel shows between and around the two widgets.
  EXPECT_EQ(screen.pixel(300 + 13 + 6, 200), 0x2945);
  EXPECT_EQ(screen.pixel(300 + m->box_x - 6, 200), 0x2945);
}

}  // namespace
