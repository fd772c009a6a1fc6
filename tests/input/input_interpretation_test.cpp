// The gesture interpretation on recorded raw sequences, with the times given by the test: what
// a tap, a hold, a drag, extra fingers, a mouse and a keyboard turn into.

#include "input/input_interpretation.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <vector>

namespace {

// Stands in for an input device and for the receiver of its gestures. Tests feed evdev events
// through raw(), end each report with sync(), and then compare the events that send() collected
// and the rejects that reject() counted. There is no real clock: now moves only in wait(), so the
// events of one report share a time and hold timers run at exactly known moments.
class recorder : public input_interpretation
{
 public:
  std::vector<event> sent;
  int rejects = 0;
  // Not zero, so an event whose time_us was never filled in can't match the start time that the
  // tests compare with.
  int64_t now = 1000000000;

  recorder() : input_interpretation(1920, 1080)
  {
    // A touch screen whose span equals the display's pixels.
    x_range = 1920;
    // With spans of 1920 and 1080, raw coordinates are pixels, and tests can expect the numbers
    // they sent.
    y_range = 1080;
  }
  void raw(uint16_t type, uint16_t code, int32_t value) { interpret(type, code, value, now); }
  void sync() { raw(EV_SYN, SYN_REPORT, 0); }
  // Time passes in steps of at most 50 ms, with the timers run after each, as a listener does.
  void wait(int64_t us)
  {
    int64_t end = now + us;
    while (now < end)
    {
      // The last step is cut to end exactly at the requested time: wait(30000) runs the timers
      // once, 30 ms on, and wait(450000) runs them nine times.
      now = now + 50000 < end ? now + 50000 : end;
      run_timers(now);
    }
  }
  // Sends no BTN_TOUCH and no sync: the first finger needs BTN_TOUCH in the same report, as
  // touch_down() does, while further fingers need only the sync.
  void finger_down(int slot_number, int id, int x, int y)
  {
    raw(EV_ABS, ABS_MT_SLOT, slot_number);
    raw(EV_ABS, ABS_MT_TRACKING_ID, id);
    raw(EV_ABS, ABS_MT_POSITION_X, x);
    raw(EV_ABS, ABS_MT_POSITION_Y, y);
  }
  void finger_up(int slot_number)
  {
    raw(EV_ABS, ABS_MT_SLOT, slot_number);
    // Tracking id -1 is how the multi-touch protocol reports that the finger in the selected slot
    // has lifted.
    raw(EV_ABS, ABS_MT_TRACKING_ID, -1);
  }
  void move_finger(int slot_number, int x, int y)
  {
    raw(EV_ABS, ABS_MT_SLOT, slot_number);
    raw(EV_ABS, ABS_MT_POSITION_X, x);
    raw(EV_ABS, ABS_MT_POSITION_Y, y);
  }
  std::vector<int> types() const
  {
    std::vector<int> t;
    for (const event& e : sent)
      t.push_back(e.type);
    return t;
  }

 protected:
  void send(const event& e) override { sent.push_back(e); }
  void reject() override { rejects++; }
};

void touch_down(recorder& r, int x, int y)
{
  r.finger_down(0, 7, x, y);
  r.raw(EV_KEY, BTN_TOUCH, 1);
  r.sync();
}

void touch_up(recorder& r)
{
  r.finger_up(0);
  r.raw(EV_KEY, BTN_TOUCH, 0);
  r.sync();
}

}  // namespace

// The contact lasts 60 ms, too short for a timer to send the press, and the finger strays by only
// 4 and 3 pixels. Both events must therefore carry the place and time of first contact, not those
// of the release.
TEST(gesture, tap_is_press_and_release_at_its_start)
{
  recorder r;
  int64_t start = r.now;
  touch_down(r, 100, 200);
  r.wait(30000);
  r.move_finger(0, 104, 203);  // a finger is never quite still
  r.sync();
  r.wait(30000);
  touch_up(r);
  // Time runs on after the release to show that no late hold or second press follows a finished
  // tap.
  r.wait(300000);
  ASSERT_EQ(r.types(), (std::vector<int>{EVENT_PRESS, EVENT_RELEASE}));
  for (const event& e : r.sent)
  {
    EXPECT_EQ(e.position[0].x, 100);
    EXPECT_EQ(e.position[0].y, 200);
    EXPECT_EQ(e.time_us, start);
    EXPECT_EQ(e.touch_count, 1);
    EXPECT_FALSE(e.is_mouse);
  }
}

TEST(gesture, hold_sends_press_then_counted_repeats_then_release)
{
  recorder r;
  int64_t start = r.now;
  touch_down(r, 300, 400);
  r.wait(450000);
  touch_up(r);
  ASSERT_EQ(r.types(),
            (std::vector<int>{EVENT_PRESS, EVENT_HOLD, EVENT_HOLD, EVENT_HOLD, EVENT_RELEASE}));
  // Timer runs every 50 ms: the first after 100 ms is at 150 ms, then 250, 350 and 450 ms.
  EXPECT_EQ(r.sent[0].value, 0);
  for (int i = 1; i <= 3; i++)
    EXPECT_EQ(r.sent[i].value, i);
  EXPECT_EQ(r.sent[0].position[0].x, 300);
  EXPECT_EQ(r.sent[4].position[0].y, 400);
  EXPECT_EQ(r.sent[0].time_us, start);
}

// The ten pixels count only until the drag begins: from 500, x 510 sends nothing and 511 does,
// after which steps of 5 pixels are each sent. No time passes in the loop, so holds can't mix with
// the drags.
TEST(gesture, slow_drag_moves_only_beyond_ten_pixels)
{
  recorder r;
  touch_down(r, 500, 500);
  r.wait(150000);  // pressed and holding
  ASSERT_EQ(r.types(), (std::vector<int>{EVENT_PRESS}));
  struct step
  {
    int x;
    bool moves;
  } steps[] = {{505, false}, {510, false}, {511, true}, {516, true}, {521, true}};
  size_t before = r.sent.size();
  for (const step& s : steps)
  {
    r.move_finger(0, s.x, 500);
    r.sync();
    // The size check matters: without it, the drag left by an earlier step would count for a step
    // that sent nothing.
    bool sent_drag = r.sent.size() > before && r.sent.back().type == EVENT_DRAG;
    EXPECT_EQ(sent_drag, s.moves) << "at x " << s.x;
    if (sent_drag)
    {
      EXPECT_EQ(r.sent.back().position[0].x, s.x);
    }
    before = r.sent.size();
  }
  touch_up(r);
  EXPECT_EQ(r.sent.back().type, EVENT_RELEASE);
  EXPECT_EQ(r.motion_state, MOTION_STATE_NONE);
  EXPECT_EQ(r.fingers_down, 0);
}

TEST(gesture, second_finger_during_a_hold_ends_the_gesture_with_one_release)
{
  recorder r;
  touch_down(r, 100, 100);
  // Long enough for the press at 150 ms and one hold at 250 ms, so the receiver has a press that
  // must be closed by a release.
  r.wait(250000);
  r.finger_down(1, 8, 600, 600);
  r.sync();
  EXPECT_EQ(r.rejects, 1);
  EXPECT_EQ(r.sent.back().type, EVENT_RELEASE);
  EXPECT_EQ(r.motion_state, MOTION_STATE_ERROR);
  size_t sent = r.sent.size();
  // Nothing more until every finger is up.
  r.move_finger(1, 900, 900);
  r.sync();
  r.wait(500000);
  r.finger_up(1);
  r.sync();
  EXPECT_EQ(r.sent.size(), sent);
  // The first finger was still down after the second lifted, so only this lift takes the state
  // from error back to none.
  touch_up(r);
  EXPECT_EQ(r.sent.size(), sent);
  EXPECT_EQ(r.motion_state, MOTION_STATE_NONE);
  int releases = 0;
  for (const event& e : r.sent)
    releases += e.type == EVENT_RELEASE;
  EXPECT_EQ(releases, 1);
  // The next touch is a fresh tap.
  touch_down(r, 50, 60);
  touch_up(r);
  EXPECT_EQ(r.sent.back().type, EVENT_RELEASE);
  EXPECT_EQ(r.sent.back().position[0].x, 50);
}

// Fingers land 10 ms apart, the last at 50 ms, before the press goes out at 150 ms. The press
// counts all six, though only the first EVENT_MAX_POSITIONS places are kept; the sixth finger
// would be at 100 + 150 * 5 = 850.
TEST(gesture, six_fingers_within_the_tap_limit_make_one_press_with_six_touches)
{
  recorder r;
  touch_down(r, 100, 100);
  for (int f = 1; f < 6; f++)
  {
    r.wait(10000);
    r.finger_down(f, 20 + f, 100 + 150 * f, 100 + 50 * f);
    r.sync();
  }
  EXPECT_EQ(r.rejects, 0);
  r.wait(100000);
  ASSERT_EQ(r.types(), (std::vector<int>{EVENT_PRESS}));
  const event& p = r.sent[0];
  EXPECT_EQ(p.touch_count, 6);
  for (int f = 0; f < EVENT_MAX_POSITIONS; f++)
    EXPECT_EQ(p.position[f].x, 100 + 150 * f) << f;
  // The sixth finger's place is kept nowhere.
  for (const event& e : r.sent)
    for (int f = 0; f < EVENT_MAX_POSITIONS; f++)
      EXPECT_NE(e.position[f].x, 850);
}

// One recorder serves all three parts, so pointer position carries over: the left drag starts at x
// 0, where the motion of -5000 stopped, and 30 more gives the expected 30.
TEST(gesture, mouse_motion_wheel_and_click)
{
  recorder r;
  r.raw(EV_REL, REL_X, 40);
  r.raw(EV_REL, REL_Y, 30);
  r.sync();
  r.raw(EV_REL, REL_X, 5000);  // beyond the right edge: stops at width - 2
  r.sync();
  r.raw(EV_REL, REL_WHEEL, 1);
  r.sync();
  r.raw(EV_REL, REL_WHEEL, -2);
  r.sync();
  r.raw(EV_REL, REL_X, -5000);
  r.sync();
  ASSERT_EQ(r.types(),
            (std::vector<int>{EVENT_MOTION, EVENT_MOTION, EVENT_WHEEL, EVENT_WHEEL, EVENT_MOTION}));
  EXPECT_EQ(r.sent[0].position[0].x, 40);
  EXPECT_EQ(r.sent[0].position[0].y, 30);
  EXPECT_TRUE(r.sent[0].is_mouse);
  EXPECT_EQ(r.sent[1].position[0].x, 1918);
  EXPECT_EQ(r.sent[2].value, 1);
  EXPECT_EQ(r.sent[3].value, -2);
  EXPECT_EQ(r.sent[4].position[0].x, 0);

  // A left drag: the wheel turned during it is ignored.
  r.sent.clear();
  r.raw(EV_KEY, BTN_LEFT, 1);
  r.sync();
  r.wait(150000);
  r.raw(EV_REL, REL_X, 30);
  r.sync();
  r.raw(EV_REL, REL_WHEEL, 1);
  r.sync();
  r.raw(EV_KEY, BTN_LEFT, 0);
  r.sync();
  // One motion gives two drags, because a later report sends another with the pointer at rest.
  // What must not appear is EVENT_WHEEL.
  ASSERT_EQ(r.types(), (std::vector<int>{EVENT_PRESS, EVENT_DRAG, EVENT_DRAG, EVENT_RELEASE}));
  EXPECT_EQ(r.sent[0].buttons, 1);
  EXPECT_EQ(r.sent[0].touch_count, 1);
  EXPECT_EQ(r.sent[1].position[0].x, 30);
  EXPECT_EQ(r.sent[3].buttons, 1);  // the release names the button that was pressed
  EXPECT_EQ(r.fingers_down, 1);

  // A second button during a hold ends it at once.
  r.sent.clear();
  r.raw(EV_KEY, BTN_RIGHT, 1);
  r.sync();
  r.wait(150000);
  r.raw(EV_KEY, BTN_LEFT, 1);
  r.raw(EV_REL, REL_X, 1);
  r.sync();
  ASSERT_EQ(r.types(), (std::vector<int>{EVENT_PRESS, EVENT_RELEASE}));
  EXPECT_EQ(r.sent[0].buttons, 4);
  // Still 4, the right button alone: the left button that broke off the hold isn't added to the
  // release.
  EXPECT_EQ(r.sent[1].buttons, 4);
  EXPECT_EQ(r.motion_state, MOTION_STATE_ERROR);
}

// The first key owns the gesture until it is released: B's press and release and A's auto-repeat,
// value 2, send nothing.
TEST(gesture, key_pair_gives_one_press_and_the_release_of_the_first_key)
{
  recorder r;
  r.raw(EV_KEY, KEY_A, 1);
  r.sync();
  r.raw(EV_KEY, KEY_B, 1);
  r.sync();
  r.raw(EV_KEY, KEY_A, 2);  // auto-repeat
  r.sync();
  r.raw(EV_KEY, KEY_B, 0);
  r.sync();
  r.raw(EV_KEY, KEY_A, 0);
  r.sync();
  ASSERT_EQ(r.types(), (std::vector<int>{EVENT_KEY_DOWN, EVENT_KEY_UP}));
  EXPECT_EQ(r.sent[0].key_code, KEY_A);
  EXPECT_EQ(r.sent[0].key_char, 'A');
  EXPECT_EQ(r.sent[1].key_code, KEY_A);
  EXPECT_EQ(r.sent[1].key_char, 'A');
}

// Letters come out as capitals, keypad keys give the same characters as the main ones, and a code
// without a character, mouse buttons included, gives 0.
TEST(gesture, keymap)
{
  struct
  {
    int code;
    char c;
  } cases[] = {{KEY_1, '1'},       {KEY_0, '0'},   {KEY_MINUS, '-'},   {KEY_TAB, '\t'},
               {KEY_Q, 'Q'},       {KEY_P, 'P'},   {KEY_ENTER, '\n'},  {KEY_L, 'L'},
               {KEY_GRAVE, '`'},   {KEY_Z, 'Z'},   {KEY_SLASH, '/'},   {KEY_KPASTERISK, '*'},
               {KEY_SPACE, ' '},   {KEY_KP7, '7'}, {KEY_KPPLUS, '+'},  {KEY_KPDOT, '.'},
               {KEY_KPSLASH, '/'}, {KEY_ESC, 0},   {KEY_LEFTSHIFT, 0}, {KEY_F1, 0},
               {KEY_UP, 0},        {BTN_LEFT, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(key_character(c.code), c.c) << c.code;
}

// The range is a span counted from the minimum, not a maximum: x is (2100 - 100) * 1920 / 4000 =
// 960. The full y span, 4095, gives the display height itself, 1080.
TEST(gesture, touch_span_of_the_device_maps_to_display_pixels)
{
  recorder r;
  r.x_min = 100;
  r.x_range = 4000;
  r.y_min = 0;
  r.y_range = 4095;
  r.finger_down(0, 1, 2100, 4095);
  r.raw(EV_KEY, BTN_TOUCH, 1);
  r.sync();
  touch_up(r);
  ASSERT_EQ(r.sent.size(), 2u);
  EXPECT_EQ(r.sent[0].position[0].x, 960);
  EXPECT_EQ(r.sent[0].position[0].y, 1080);
}
