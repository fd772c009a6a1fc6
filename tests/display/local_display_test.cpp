// The local display on a virtual card: its frame cycle, its input path with calibration, the
// calibration window, message boxes and the pixel rendering of graph curves.

#include "display/drm_output.h"
#include "display/local_display.h"
#include "input/beep_hook.h"
#include "input/touchscreen_calibration.h"
#include "platform/drm_card.h"
#include "sim/virtual_monitor.h"
#include "tests/app/temp_dir.h"
#include "tests/util/child_process.h"
#include "toolkit/touch_hints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

int beeps[6];
void count_beep(board_beep s)
{
  beeps[s]++;
}

class taker : public window
{
 public:
  std::vector<event> seen;
  bool take = true;
  taker() : window(0) {}
  bool handle_event(event* e) override
  {
    seen.push_back(*e);
    return take;
  }
};

// A 1920 x 1080 local display on a fresh virtual card whose first flip stays pending, so every
// later one is refused as busy.
class local_board : public testing::Test
{
 protected:
  temp_dir dir;
  local_display* d = nullptr;
  taker* child = nullptr;

  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1);
    int fd;
    virtual_card_header* h = open_virtual_card(true, &fd);
    ASSERT_NE(h, nullptr);
    h->attached = 1;
    h->mode_count = 1;
    h->modes[0] = {1920, 1080, 1};
    h->crtc_mode_valid = 1;
    h->crtc_mode = h->modes[0];
    h->flips_held = 1;
    close_virtual_card(h, fd);
    int card = drm_card_open();
    ASSERT_GE(card, 0);
    local_display_panel* f[3];
    for (auto*& p : f)
    {
      p = create_frame_buffer(card, 1920, 1080);
      ASSERT_NE(p, nullptr);
    }
    d = new local_display(1920, 1080, f[0], f[1], f[2], VIRTUAL_CRTC_ID, card, 3);
    child = new taker;
    d->add(child);
    child->set_geometry(0, 0, 1920, 1080);
    for (int& b : beeps)
      b = 0;
    beep_player = count_beep;
    show_touch_areas = false;
  }
  void TearDown() override
  {
    beep_player = nullptr;
    if (d)
    {
      int card = d->fd;
      local_display_panel* f[3] = {d->shown, d->back, d->spare};
      delete d;
      for (auto* p : f)
        destroy_frame_buffer(p);
      drm_card_close(card);
    }
    unsetenv("QEV_BOARD_DIR");
  }

  static event touch(int type, int x, int y, int count = 1)
  {
    event e{};
    e.type = type;
    e.touch_count = count;
    for (int i = 0; i < EVENT_MAX_POSITIONS; i++)
      e.position[i] = {x + 100 * i, y};
    return e;
  }
  void tap(int x, int y)
  {
    d->take_event(touch(EVENT_PRESS, x, y));
    d->take_event(touch(EVENT_RELEASE, x, y));
  }
  void frames(int n)
  {
    for (int i = 0; i < n; i++)
      d->refresh();
  }
};

}  // namespace

TEST_F(local_board, frames_rotate_on_a_flip_and_stay_while_it_is_busy)
{
  local_display_panel *shown = d->shown, *back = d->back, *spare = d->spare;
  EXPECT_TRUE(d->refresh());
  EXPECT_EQ(d->shown, back);
  EXPECT_EQ(d->back, spare);
  EXPECT_EQ(d->spare, shown);
  // The flip is still pending: the frame waits, and the caller hears that it is not shown yet.
  EXPECT_FALSE(d->refresh());
  EXPECT_EQ(d->shown, back);
  EXPECT_EQ(d->back, spare);
}

TEST_F(local_board, every_frame_is_the_background_plus_its_own_overlay)
{
  d->background = 0x1234;
  d->request_redraw();
  d->pointer_shown = true;
  d->pointer_x = 100;
  d->pointer_y = 100;
  d->refresh();
  EXPECT_EQ(d->shown->get_pixel({1000, 1000}), 0x1234);
  EXPECT_EQ(d->shown->get_pixel({105, 105}), 0xFFFF);  // the pointer's stroke
  // The pointer moves: the next frame drawn has nothing of the old one.
  d->pointer_x = 500;
  d->refresh();
  EXPECT_EQ(d->back->get_pixel({105, 105}), 0x1234);
  EXPECT_EQ(d->back->get_pixel({505, 105}), 0xFFFF);
  // Padding beyond the width stays the card's: rows are longer than the width here.
  EXPECT_GT(d->row_pitch, 1920);
}

TEST_F(local_board, touches_are_transformed_by_the_calibration_and_mouse_moves_stay_local)
{
  d->offset_x = 10;
  d->gain_x = 2.0f;
  d->offset_y = -5;
  d->gain_y = 0.5f;
  tap(100, 200);
  ASSERT_EQ(child->seen.size(), 2u);
  EXPECT_EQ(child->seen[0].position[0].x, 210);
  EXPECT_EQ(child->seen[0].position[0].y, 95);
  EXPECT_EQ(child->seen[1].position[0].x, 210);

  event move{};
  move.type = EVENT_MOTION;
  move.is_mouse = true;
  move.position[0] = {300, 400};
  d->take_event(move);
  EXPECT_EQ(child->seen.size(), 2u);  // a plain move reaches no window
  EXPECT_TRUE(d->pointer_shown);
  EXPECT_EQ(d->pointer_x, 300);
  EXPECT_EQ(d->shown->get_pixel({305, 405}), 0xFFFF);  // drawn at once on the shown frame
  event click = move;
  click.type = EVENT_PRESS;
  click.buttons = 1;
  d->take_event(click);
  ASSERT_EQ(child->seen.size(), 3u);
  EXPECT_EQ(child->seen[2].position[0].x, 300);  // mouse positions are not transformed
  // A touch hides the pointer.
  tap(50, 50);
  EXPECT_FALSE(d->pointer_shown);
}

TEST_F(local_board, press_nobody_takes_shows_touch_areas_and_is_rejected)
{
  child->take = false;
  tap(10, 10);
  EXPECT_TRUE(show_touch_areas);
  EXPECT_EQ(beeps[LOCAL_BEEP_ENTRY_REJECTED], 1);
  // The rest of a touch is ignored once asked for, up to its release.
  child->take = true;
  d->ignore_rest_of_touch();
  d->take_event(touch(EVENT_HOLD, 10, 10));
  d->take_event(touch(EVENT_RELEASE, 10, 10));
  d->take_event(touch(EVENT_PRESS, 10, 10));
  ASSERT_EQ(child->seen.size(), 3u);
  EXPECT_EQ(child->seen[2].type, EVENT_PRESS);
}

TEST_F(local_board, escape_ends_the_program_and_other_keys_are_dispatched)
{
  child_result r = run_in_child([this] {
    event key{};
    key.type = EVENT_KEY_DOWN;
    key.key_code = 30;
    key.key_char = 'A';
    key.position[0] = {10, 10};
    d->take_event(key);
    printf("seen %d\n", (int)child->seen.size());
    key.key_code = 1;
    key.key_char = 0;
    d->take_event(key);
    printf("still running\n");
  });
  EXPECT_TRUE(r.exited_with(0));
  EXPECT_EQ(r.output,
            "Key press:  keycode 30, ascii 65 ('A')\nseen 1\nESC key pressed, exiting.\n");
}

TEST_F(local_board, six_fingers_start_a_calibration_and_taps_at_the_marks_complete_it)
{
  d->offset_x = 33;  // an old calibration, replaced by the new one
  d->take_event(touch(EVENT_PRESS, 500, 500, 6));
  ASSERT_TRUE(d->calibrating);
  ASSERT_NE(d->calibration, nullptr);
  EXPECT_TRUE(child->seen.empty());
  frames(1);
  EXPECT_EQ(d->shown->get_pixel({5, 5}), CALIBRATION_BACKGROUND);
  // Top left, bottom right (gains measured), top right and bottom left (verified).
  tap(200, 200);
  tap(1720, 880);
  EXPECT_FLOAT_EQ(d->calibration->gain_x, 1.0f);
  EXPECT_FLOAT_EQ(d->calibration->gain_y, 1.0f);
  tap(1720, 200);
  EXPECT_EQ(d->calibration->feedback_color, CALIBRATION_GOOD);
  tap(200, 880);
  EXPECT_EQ(d->calibration->step, 4);
  EXPECT_EQ(beeps[DIRECT_BEEP_TOUCH_RECOGNIZED], 2);
  EXPECT_EQ(beeps[DIRECT_BEEP_ACCEPTED], 2);
  EXPECT_TRUE(child->seen.empty());  // no calibration tap reached the tree
  frames(199);
  EXPECT_TRUE(d->calibrating);
  frames(1);
  EXPECT_FALSE(d->calibrating);
  EXPECT_EQ(d->calibration, nullptr);
  EXPECT_TRUE(d->calibrated);
  EXPECT_FLOAT_EQ(d->offset_x, 0.0f);
  EXPECT_FLOAT_EQ(d->gain_y, 1.0f);
  frames(1);
  EXPECT_EQ(d->back->get_pixel({5, 5}), 0);  // the tree is back (in the frame waiting to flip)
  tap(700, 300);
  ASSERT_EQ(child->seen.size(), 2u);
  EXPECT_EQ(child->seen[0].position[0].x, 700);
}

TEST_F(local_board, calibration_verification_tolerance_abort_and_restart)
{
  struct
  {
    const char* what;
    int miss;  // pixels the third tap lands off its mark
    int step_after;
  } cases[] = {{"19 off passes", 19, 3}, {"20 off fails", 20, 0}};
  for (const auto& c : cases)
  {
    d->take_event(touch(EVENT_PRESS, 500, 500, 6));
    frames(1);
    tap(200, 200);
    tap(1720, 880);
    tap(1720 - c.miss, 200);
    ASSERT_TRUE(d->calibrating) << c.what;
    EXPECT_EQ(d->calibration->step, c.step_after) << c.what;
    EXPECT_EQ(d->calibration->feedback_color, c.step_after ? CALIBRATION_GOOD : CALIBRATION_BAD)
        << c.what;
    // Tapping the same spot again aborts and keeps the old calibration.
    d->gain_x = 1.5f;
    tap(1720 - c.miss + 50, 230);
    EXPECT_FALSE(d->calibrating) << c.what;
    EXPECT_EQ(d->calibration, nullptr);
    EXPECT_FLOAT_EQ(d->gain_x, 1.5f);
    d->gain_x = 1.0f;
  }
  // A touch held past the tap limit (a hold repeat) starts over from the first mark.
  d->take_event(touch(EVENT_PRESS, 500, 500, 6));
  frames(1);  // drawn once, the calibration sees every event first
  tap(200, 200);
  d->take_event(touch(EVENT_PRESS, 1720, 880));
  d->take_event(touch(EVENT_HOLD, 1720, 880));
  EXPECT_EQ(d->calibration->step, 0);
  d->take_event(touch(EVENT_RELEASE, 1720, 880));
  // A mouse click aborts.
  event click{};
  click.type = EVENT_PRESS;
  click.is_mouse = true;
  click.position[0] = {50, 50};
  d->take_event(click);
  EXPECT_FALSE(d->calibrating);
  EXPECT_EQ(d->calibration, nullptr);
}

TEST_F(local_board, calibration_taps_in_one_row_cannot_measure_and_start_over)
{
  d->take_event(touch(EVENT_PRESS, 500, 500, 6));
  tap(200, 200);
  tap(1720, 200);  // same row: the vertical gain would divide by zero
  ASSERT_TRUE(d->calibrating);
  EXPECT_EQ(d->calibration->step, 0);
  EXPECT_EQ(beeps[DIRECT_BEEP_REJECTED], 1);
  EXPECT_TRUE(std::isfinite(d->calibration->gain_y));
}

TEST_F(local_board, message_box_shows_at_once_on_the_shown_frame)
{
  d->show_message_box("Working", 40, 0xFFFF, 0x001F);
  int u = d->text_width("Working"), v = 40;
  int left = 960 - u - 60, top = 540 - v - 60;
  EXPECT_EQ(d->shown->get_pixel({left, top}), 0xFFFF);          // frame corner
  EXPECT_EQ(d->shown->get_pixel({left + 5, top + 5}), 0x001F);  // inside
  EXPECT_EQ(d->shown->get_pixel({left - 5, top - 5}), 0);       // outside
  EXPECT_EQ(d->back->get_pixel({left + 5, top + 5}), 0);        // nothing drawn elsewhere
}

TEST(graph_pixels, columns_of_minimum_and_maximum)
{
  backing_panel p(100, 100);
  // Ten columns of data over x 0 … 9 shown across 100 pixels for x 0 … 19: the curve ends in
  // the middle of the plot. Values 0 … 100 map to rows 100 … 0.
  std::vector<float> pairs;
  for (int k = 0; k < 10; k++)
  {
    pairs.push_back(40.0f);
    pairs.push_back(60.0f);
  }
  pairs[2 * 5] = NAN;  // a gap in one column's minimum
  pairs[2 * 5 + 1] = NAN;
  draw_graph_pixels(&p, 0xFFFF, 10, pairs.data(), 0, 1, 0, 20, 0, 100, 0, 0, 100, 100);
  auto lit = [&](int x, int y) {
    return p.get_pixel({x, y}) == 0xFFFF;
  };
  EXPECT_TRUE(lit(0, 50));
  EXPECT_TRUE(lit(0, 40));
  EXPECT_TRUE(lit(0, 60));
  EXPECT_FALSE(lit(0, 39));
  EXPECT_FALSE(lit(0, 61));
  EXPECT_TRUE(lit(44, 50));
  // Column 45 (x 9 … 9.2) holds the last data; column 46 starts past it.
  EXPECT_TRUE(lit(45, 50));
  for (int x = 46; x < 100; x++)
    EXPECT_FALSE(lit(x, 50)) << x;
  // A curve wholly above the plot is not drawn.
  backing_panel q(100, 100);
  std::vector<float> high(20, 500.0f);
  draw_graph_pixels(&q, 0xFFFF, 10, high.data(), 0, 1, 0, 20, 0, 100, 0, 0, 100, 100);
  for (int x = 0; x < 100; x++)
    EXPECT_NE(q.get_pixel({x, 0}), 0xFFFF);
}

TEST(graph_pixels, nan_data_leaves_gaps)
{
  backing_panel p(100, 50);
  std::vector<float> pairs(2 * 100, 10.0f);
  for (int k = 40; k < 60; k++)
    pairs[2 * k] = pairs[2 * k + 1] = NAN;
  draw_graph_pixels(&p, 0x07E0, 100, pairs.data(), 0, 1, 0, 99, 0, 20, 0, 0, 100, 50);
  EXPECT_EQ(p.get_pixel({20, 25}), 0x07E0);
  EXPECT_EQ(p.get_pixel({50, 25}), 0);
  EXPECT_EQ(p.get_pixel({80, 25}), 0x07E0);
}
