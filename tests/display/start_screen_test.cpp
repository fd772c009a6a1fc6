/*
 * Checks the start screen and the two corner areas through a recording display, comparing recorded
 * calls rather than pixels. The fixture gives each of its tests a fresh board directory and resets
 * the start-up flags, and write_identity fills the identity block before anything is drawn or
 * formatted. The corner tests work through the global hotspot pointers: they send events to the
 * display and watch the pane, the run flag and the capture list.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "core/fpga_addresses.h"
#include "app/intro.h"
#include "app/start_screen.h"
#include "sim/virtual_board.h"
#include "tests/display/recording_display.h"

namespace {

// A virtual board of the test's own whose identity block it writes.
class start_screen_test : public ::testing::Test
{
 protected:
  std::string board;

  void SetUp() override
  {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/qev_intro_XXXXXX";
    board = mkdtemp(pattern);
    setenv("QEV_BOARD_DIR", board.c_str(), 1);
    // These flags are globals that outlive a test; a true left by an earlier one would suppress
    // the printed warning expected below.
    identity_printed = false;
    demo_ready = adc_dac_initialized = adc_dac_init_failed = false;
  }

  void TearDown() override { std::filesystem::remove_all(board); }

  // A failed ASSERT here leaves only this helper, and the calling test goes on.
  void write_identity(uint32_t dna0, uint32_t dna1, uint32_t dna2, uint32_t version)
  {
    ASSERT_TRUE(ensure_virtual_board_dir());
    int fd = open((board + "/physmem").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Extending the file fills it with zeros, so whatever is not written below reads as 0.
    ASSERT_EQ(ftruncate(fd, VIRTUAL_PHYSMEM_SIZE), 0);
    uint32_t words[4] = {dna0, dna1, dna2, version};
    ASSERT_EQ(pwrite(fd, words, sizeof words, 0xA0040000), (ssize_t)sizeof words);
    close(fd);
  }
};

}  // namespace

TEST_F(start_screen_test, on_full_hd_the_title_and_logo_sit_where_they_belong)
{
  write_identity(0, 0, 0, 0);
  recording_display d(1920, 1080);
  intro* screen = new intro;
  d.add(screen);
  screen->set_geometry(0, 0, 1920, 1080);
  testing::internal::CaptureStdout();
  screen->draw();
  std::string out = testing::internal::GetCapturedStdout();

  const auto* title = d.find("Qev App");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 860);
  EXPECT_EQ(title->y, 220);
  EXPECT_EQ(title->font_size, 90);
  EXPECT_EQ(title->c, 0xFFFF);
  ASSERT_EQ(d.svgs.size(), 1u);
  EXPECT_EQ(d.svgs[0].x, 1440);
  EXPECT_EQ(d.svgs[0].y, 40);
  EXPECT_EQ(d.svgs[0].w, 400);
  EXPECT_EQ(d.svgs[0].h, 400);

  // No design answers in this board: the warning, in red.
  const auto* identity = d.find("WARNING: FPGA Bitfile Mismatches Software.");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->c, COLOR_RED);
  EXPECT_EQ(identity->y, 840);
  EXPECT_EQ(identity->flags, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_TOP);
  EXPECT_NE(out.find("WARNING: FPGA Bitfile Mismatches Software.\n"), std::string::npos);

  // Printed once per run, however often the screen is drawn.
  testing::internal::CaptureStdout();
  // The first draw printed the warning, so this one must leave standard output empty.
  screen->draw();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(start_screen_test, a_matching_design_shows_its_version_and_dna)
{
  // The low three bytes 01, 02, 03 become "1.2.3". The DNA words follow in order with eight hex
  // digits each, so the leading zeros of 00c0ffee stay.
  write_identity(0x01234567, 0x89abcdef, 0x00c0ffee, 0xDC010203);
  char text[200];
  bool matches;
  design_identity_text(text, sizeof text, &matches);
  EXPECT_TRUE(matches);
  EXPECT_STREQ(text, "Demo HW 1.2.3, SW 4.3.0.  PL DNA 0123456789abcdef00c0ffee");
}

TEST_F(start_screen_test, status_line_follows_the_start_up_and_start_blinks_when_ready)
{
  write_identity(0, 0, 0, 0);
  recording_display d(1920, 1080);
  intro* screen = new intro;
  d.add(screen);
  screen->set_geometry(0, 0, 1920, 1080);
  screen->draw_touch_hints();
  ASSERT_NE(d.find("Initializing Clocks"), nullptr);
  EXPECT_EQ(d.find("Initializing Clocks")->x, 880);
  EXPECT_EQ(d.find("Initializing Clocks")->y, 890);

  adc_dac_initialized = demo_ready = true;
  int shown = 0;
  // 44 frames are two whole blink periods of 22, so the count is 22 wherever in the period the
  // loop starts.
  for (int frame = 0; frame < 44; frame++)
  {
    // Without this, find() would return a "Start" recorded in an earlier frame.
    d.texts.clear();
    screen->draw_touch_hints();
    ASSERT_NE(d.find("Application is Ready!"), nullptr);
    EXPECT_EQ(d.find("Application is Ready!")->y, 940);
    shown += d.find("Start") != nullptr;
  }
  EXPECT_EQ(shown, 22);  // on for 11 frames, off for 11

  // The ready flags stay true here, so the failure must be reported even after them.
  adc_dac_init_failed = true;
  d.texts.clear();
  screen->draw_touch_hints();
  ASSERT_NE(d.find("Failed to initialize ADCs and DACs"), nullptr);
  EXPECT_EQ(d.find("Failed to initialize ADCs and DACs")->c, 0x021F);
}

TEST(corner_areas, size_follows_the_display)
{
  int side, bottom;
  corner_area_geometry(1920, 1080, &side, &bottom);
  EXPECT_EQ(side, 140);
  EXPECT_EQ(bottom, 940);
  // 140/1920 of 1000 is 72.9, and 800 - 72.9 is 727.1. The bottom is thus 727, not 800 - 72 = 728,
  // which fits a side that is cut to an integer only at the end.
  corner_area_geometry(1000, 800, &side, &bottom);
  EXPECT_EQ(side, 72);
  EXPECT_EQ(bottom, 727);
}

TEST(corner_areas, menu_corner_shows_pane_1_and_run_corner_toggles_graphs)
{
  recording_display d(1920, 1080);
  menu_hotspot = new hotspot<display>(&d, menu_hotspot_handler, &d, true);
  run_hotspot = new hotspot<display>(&d, run_hotspot_handler, nullptr, true);
  d.add(menu_hotspot);
  d.add(run_hotspot);
  menu_hotspot->set_geometry(0, 0, 140, 140);
  run_hotspot->set_geometry(0, 940, 140, 140);

  event press{};
  press.type = EVENT_PRESS;
  press.position[0] = {20, 20};
  EXPECT_TRUE(d.handle_event(&press));
  EXPECT_EQ(d.current_pane, 1);
  EXPECT_EQ(d.beeps[1], 1);

  // The menu press left pane 1 current, so return to pane 0 before trying the run corner.
  d.select_pane(0, true);
  graphs_running = false;
  press.position[0] = {20, 1000};
  EXPECT_TRUE(d.handle_event(&press));
  EXPECT_TRUE(graphs_running);
  ASSERT_NE(d.capture_list.head, nullptr);  // the rest of the touch comes to the corner
  event release = press;
  release.type = EVENT_RELEASE;
  // This point lies outside both corners; the release is still handled because the run corner
  // holds the capture, and it ends that capture.
  release.position[0] = {900, 500};
  EXPECT_TRUE(d.handle_event(&release));
  EXPECT_EQ(d.capture_list.head, nullptr);
  EXPECT_TRUE(d.handle_event(&press));
  EXPECT_FALSE(graphs_running);
}

TEST_F(start_screen_test, show_start_screen_keeps_the_corners_and_replaces_the_rest)
{
  write_identity(0, 0, 0, 0);
  recording_display d(1920, 1080);
  menu_hotspot = new hotspot<display>(&d, menu_hotspot_handler, &d, true);
  run_hotspot = new hotspot<display>(&d, run_hotspot_handler, nullptr, true);
  // The run corner is added first, yet the menu corner must come out at the head.
  d.add(run_hotspot);
  d.add(menu_hotspot);
  d.add(new intro);
  show_start_screen(&d);
  ASSERT_EQ(d.child_count, 3);
  EXPECT_EQ(d.children->head->item, menu_hotspot);
  EXPECT_EQ(d.children->head->next_element()->item, run_hotspot);
  EXPECT_NE(dynamic_cast<intro*>(d.children->tail->item), nullptr);
}
