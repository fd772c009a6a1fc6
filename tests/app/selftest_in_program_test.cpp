// The self-test inside the program, stepped as the main loop steps it, against a fabric of its
// own: a generator the user left on is silenced with its menu, the FFT scheduler starts afresh.

#include "app/main_menu.h"
#include "app/menu_selftest.h"
#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "core/rfdc_control.h"
#include "menus/menu_dac_control.h"
#include "selftest/selftest_session.h"
#include "tests/data/fabric_fixture.h"
#include "tests/toolkit/widgets/widget_test_display.h"

#include <fstream>
#include <sstream>

namespace {

class selftest_in_program : public fabric_board
{
 protected:
  widget_test_display screen{1920, 1080};
  menu_selftest* page = nullptr;

  void build()
  {
    load("");
    testing::internal::CaptureStdout();
    rfdc_driver_init();
    the_rfdc_control = new rfdc_control;
    for (int k = 0; k < 2; k++)
    {
      dac_control_menus[k] = new menu_dac_control(&dac_inventory[dac_sw_to_hw(k)], 0);
      dac_control_menus[k]->in_layout = false;
      screen.add(dac_control_menus[k], true);
    }
    page = build_selftest_menu();
    screen.add(page, true);
    testing::internal::GetCapturedStdout();
  }

  // Main-loop passes until the run has ended; the lines it printed.
  std::string run()
  {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(start_selftest());
    EXPECT_FALSE(start_selftest());  // one at a time
    for (int pass = 0; pass < 20000 && selftest_running(); pass++)
    {
      step_selftest();
      usleep(400);
    }
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST_F(selftest_in_program, silences_a_generator_left_on_and_its_menu_with_it)
{
  build();
  menu_dac_control* b = dac_control_menus[1];
  testing::internal::CaptureStdout();
  b->waveform_list->select_item(0);  // "Sine" on DAC B
  b->waveform_list->select_item(1);  // and its noise
  testing::internal::GetCapturedStdout();
  volatile uint32_t* g = b->dac->generator_regs;
  ASSERT_NE(g[5], 0xFFFFFFFFu);
  ASSERT_NE(b->noise_regs[b->entry_index()], 0u);
  const int finished = selftest_runs_finished;

  const std::string out = run();
  EXPECT_FALSE(selftest_running());
  EXPECT_EQ(selftest_runs_finished, finished + 1);
  const selftest_report* r = current_selftest_report();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->finished);
  EXPECT_TRUE(r->passed) << out;
  EXPECT_NE(out.find("Self test  SKIP  Clock chips: no clock command"), std::string::npos) << out;
  EXPECT_NE(out.find("Self test  PASS  DAC B -> ADC B at "), std::string::npos) << out;

  // Silent, and the menu says so.
  for (int w = 0; w < 7; w++)
    EXPECT_EQ(g[w], w == 5 ? 0xFFFFFFFFu : 0u) << "word " << w;
  EXPECT_EQ(b->noise_regs[b->entry_index()], 0u);
  EXPECT_FALSE(b->waveform_list->item_selected[0]);
  EXPECT_FALSE(b->waveform_list->item_selected[1]);

  // The engine's last run was the test's: the curves start it again.
  EXPECT_EQ(selected_first, -1);
  EXPECT_EQ(selected_second, -1);
  EXPECT_TRUE(results_consumed);

  // The result file holds the run; the page draws it.
  std::ifstream f(board_dir + "/selftest.result");
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("\nresult = PASS\n"), std::string::npos) << text.str();
  page->draw();
}
