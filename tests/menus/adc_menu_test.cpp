/*
 * Checks menu_adc_control against a virtual board by selecting list items in code, then comparing
 * the printed text, the lists, the inventory entry and the driver's own readings. Each test calls
 * load from converter_board and then build, in that order, because build takes its entry from
 * adc_inventory. Output is captured around a single action at a time, so a line can be matched
 * whole. Refusals are written to the board's refusal file before the choice they are meant to
 * stop.
 */
#include <string>

#include "core/converter_numbering.h"
#include "menus/menu_adc_control.h"
#include "tests/menus/converter_board.h"

namespace {

class adc_menu : public converter_board
{
 protected:
  // Makes the menu for the ADC numbered sw and draws one frame. Whatever the constructor prints
  // goes to out, or is dropped when out is null.
  menu_adc_control* build(int sw, std::string* out = nullptr)
  {
    testing::internal::CaptureStdout();
    menu_adc_control* m = new menu_adc_control(&adc_inventory[adc_sw_to_hw(sw)], 0);
    std::string text = testing::internal::GetCapturedStdout();
    if (out)
      *out = text;
    m->in_layout = false;
    screen.add(m, true);
    m->set_geometry(300, 0, 1620, 1080);
    screen.frame();
    return m;
  }

  // Touches an item as the user does and returns what the program printed.
  std::string choose(select_one* list, int item)
  {
    // Capturing starts just before the selection, so the returned text belongs to this one choice.
    testing::internal::CaptureStdout();
    list->select_item(item);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(adc_menu, starts_from_the_converter_state_without_changing_it)
{
  load();
  std::string out;
  menu_adc_control* m = build(0, &out);
  EXPECT_EQ(out, "");
  EXPECT_STREQ(m->title, "ADC A");
  // Menu number and inventory index differ: adc_sw_to_hw(0) gives entry 3 on this board.
  EXPECT_EQ(m->adc, &adc_inventory[3]);
  EXPECT_EQ(adc_inventory[3].control_menu, m);
  EXPECT_EQ(m->tab_highlight_color, 0xF800);
  EXPECT_EQ(m->nyquist_list->get_selected(), 0);
  // Dither has no fixed starting value here, so the expected item comes from the entry: 0 for off,
  // 1 for on.
  EXPECT_EQ(m->dither_list->get_selected(), adc_inventory[3].dither ? 1 : 0);
  EXPECT_FALSE(beeped());
}

TEST_F(adc_menu, accepted_changes_print_only_the_changed_line_and_reach_the_converter)
{
  load();
  menu_adc_control* m = build(0);
  struct
  {
    select_one* list;
    int item;
    // Null where no exact text is compared; such a case is still searched for "failed".
    const char* printed;
  } cases[] = {
      {m->nyquist_list, 1, "Nyquist zone changed for ADC A from 1 to 2.\n"},
      {m->dither_list, 1 - m->dither_list->get_selected(), nullptr},
      {m->cal_freeze_list, 1, "Calibration freeze changed for ADC A from operating to frozen.\n"},
      {m->cal_mode_list, 2, nullptr},
  };
  for (auto c : cases)
  {
    std::string out = choose(c.list, c.item);
    if (c.printed)
    {
      EXPECT_EQ(out, c.printed);
    }
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
    EXPECT_EQ(c.list->get_selected(), c.item);
  }
  // What the driver now reads is what the entry and the lists hold.
  adc_inventory_entry& e = adc_inventory[3];
  // Zone and mode start at 0 and 9, which the checks below do not expect, so a getter that wrote
  // nothing would fail them.
  uint32_t zone = 0, dither = 9;
  uint8_t mode = 9;
  XRFdc_Cal_Freeze_Settings freeze{};
  XRFdc_GetNyquistZone(rfdc_instance, XRFDC_ADC_TILE, e.tile, e.block, &zone);
  XRFdc_GetDither(rfdc_instance, e.tile, e.block, &dither);
  XRFdc_GetCalibrationMode(rfdc_instance, e.tile, e.block, &mode);
  XRFdc_GetCalFreeze(rfdc_instance, e.tile, e.block, &freeze);
  EXPECT_EQ(zone, 2u);
  EXPECT_EQ(e.nyquist_zone, 2);
  EXPECT_EQ(dither == 1, e.dither);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(e.calibration_mode, 2);
  EXPECT_TRUE(freeze.CalFrozen);
  EXPECT_TRUE(e.cal_frozen);
  EXPECT_FALSE(beeped());
}

TEST_F(adc_menu, a_refused_change_is_reported_with_the_rejected_beep_and_the_list_snaps_back)
{
  struct
  {
    const char* refusal;
    int list;  // 0 Nyquist, 1 Dither, 2 Cal Mode, 3 Cal Freeze
    // -1 stands for the item not selected at the time, needed for Dither because its starting
    // state is not fixed.
    int item;
    const char* printed;
  } cases[] = {
      {"XRFdc_SetNyquistZone adc", 0, 1,
       "Nyquist zone change failed for ADC B. Was 1 failed to change to 2 now at 1.\n"},
      {"XRFdc_SetDither", 1, -1,
       "Dither change failed for ADC B. Was %s failed to change to %s, now at %s.\n"},
      {"XRFdc_SetCalibrationMode", 2, 1,
       "Calibration mode change failed for ADC B. Was 0 failed to change to 1 now at 0.\n"},
      {"XRFdc_SetCalFreeze", 3, 1,
       "Calibration freeze change failed for ADC B. Was operating failed to change to frozen now "
       "at operating.\n"},
  };
  for (auto c : cases)
  {
    SCOPED_TRACE(c.refusal);
    load();
    menu_adc_control* m = build(1);
    select_one* lists[] = {m->nyquist_list, m->dither_list, m->cal_mode_list, m->cal_freeze_list};
    select_one* list = lists[c.list];
    int before = list->get_selected();
    int item = c.item >= 0 ? c.item : 1 - before;
    // Written after build, so the menu is made with a willing driver. The file is overwritten each
    // time, leaving this case's call as the one refused.
    refuse(std::string(c.refusal) + "\n");
    std::string out = choose(list, item);
    std::string expected = c.printed;
    if (c.list == 1)
    {
      const char* was = before ? "enabled" : "disabled";
      const char* wanted = item ? "enabled" : "disabled";
      char text[200];
      // The old state fills the first and last place, since a refused change leaves the converter
      // where it was.
      snprintf(text, sizeof text, c.printed, was, wanted, was);
      expected = text;
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(list->get_selected(), before);
    EXPECT_TRUE(beeped());
    screen.delete_child(m);
    // load replaces the beeper pointer without deleting the old manager, so each pass must tear
    // down before the next load. The fixture's own TearDown afterwards finds null pointers and
    // does no harm.
    TearDown();
  }
}

TEST_F(adc_menu, the_calibration_list_has_auto_only_on_generation_three)
{
  struct
  {
    bool zcu111;
    int items;
    const char* first;
    // With "Auto" first, item 1 is mode 1; without it the list begins at mode 1, so item 1 is mode
    // 2.
    int second_item_mode;
  } cases[] = {{false, 3, "Auto", 1}, {true, 2, "Mode 1", 2}};
  for (auto c : cases)
  {
    SCOPED_TRACE(c.first);
    load(c.zcu111);
    menu_adc_control* m = build(0);
    EXPECT_EQ(m->cal_mode_list->item_count, c.items);
    EXPECT_STREQ(m->cal_mode_list->item_text[0], c.first);
    choose(m->cal_mode_list, 1);
    EXPECT_EQ(m->adc->calibration_mode, c.second_item_mode);
    if (!c.zcu111)
    {
      choose(m->cal_mode_list, 0);
      EXPECT_EQ(m->adc->calibration_mode, 0);
    }
    screen.delete_child(m);
    TearDown();
  }
}

TEST_F(adc_menu, a_second_menu_for_one_adc_ends_the_program)
{
  load();
  build(0);
  // The constructor runs in a child process, so its exit does not end the test program. Entry 3
  // already belongs to the menu from build(0).
  EXPECT_EXIT(new menu_adc_control(&adc_inventory[3], 0), testing::ExitedWithCode(20), "")
      << "status 20";
}

}  // namespace
