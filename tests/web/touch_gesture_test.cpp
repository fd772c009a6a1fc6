// The web display's touch gesture without a socket or a clock: reports and times go in, the
// events dispatched to the tree come out.
#include "web/touch_gesture.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Stands in for the event tree: it keeps dispatched events in order and answers each with take, so
// a test can play a tree that accepts or refuses a press.
class recording_target : public touch_gesture_target
{
 public:
  struct dispatched
  {
    int type;
    int x;
    int value;
    int64_t time_us;
  };
  std::vector<dispatched> seen;
  int rejects = 0;
  bool take = true;

  bool dispatch(event e, int type) override
  {
    seen.push_back({type, e.position[0].x, e.value, e.time_us});
    return take;
  }
  void reject() override { rejects++; }

  std::vector<int> types() const
  {
    std::vector<int> t;
    for (auto& d : seen)
      t.push_back(d.type);
    return t;
  }
};

// A one-finger report; the fields not set here, value among them, start at zero.
event touch_at(int x, int y, int64_t t, int type = EVENT_PRESS)
{
  event e{};
  e.type = type;
  e.touch_count = 1;
  e.position[0] = {x, y};
  e.time_us = t;
  return e;
}

// Times are in microseconds, so this start lies at 1000 seconds.
constexpr int64_t T0 = 1000000000;
constexpr int64_t MS = 1000;

// Runs the timers every 10 ms from `from` to `to`.
void tick_through(touch_gesture& g, recording_target& r, int64_t from, int64_t to)
{
  // The end time is included, so a tick falls exactly on it when the span is a multiple of 10 ms.
  for (int64_t t = from; t <= to; t += 10 * MS)
    g.tick(t, r);
}

}  // namespace

// The press is withheld while the touch could still become a hold. A finger lifted at 100 ms
// therefore yields all three events from end, none from the ticks.
TEST(touch_gesture, a_tap_gives_press_move_and_release_at_its_end)
{
  touch_gesture g;
  recording_target r;
  g.start(touch_at(100, 50, T0), T0, r);
  tick_through(g, r, T0, T0 + 100 * MS);
  EXPECT_TRUE(r.seen.empty());
  EXPECT_EQ(g.state, MOTION_STATE_INIT);
  g.end(0, T0 + 100 * MS, r);
  EXPECT_EQ(r.types(), std::vector<int>({EVENT_PRESS, EVENT_DRAG, EVENT_RELEASE}));
  EXPECT_EQ(r.seen[2].time_us, T0 + 100 * MS);
  EXPECT_EQ(g.state, MOTION_STATE_NONE);
}

TEST(touch_gesture, holding_gives_a_press_at_500_ms_then_repeats_every_100_ms_from_600)
{
  touch_gesture g;
  recording_target r;
  g.start(touch_at(10, 10, T0), T0, r);
  tick_through(g, r, T0, T0 + 1000 * MS);
  ASSERT_GE(r.seen.size(), 5u);
  EXPECT_EQ(r.seen[0].type, EVENT_PRESS);
  // Hold repeats numbered 1, 2, 3 … at 600, 700, 800 … ms (seen at the next tick).
  for (size_t i = 1; i < r.seen.size(); i++)
  {
    EXPECT_EQ(r.seen[i].type, EVENT_HOLD);
    // The press takes index 0, so a repeat's index equals its number.
    EXPECT_EQ(r.seen[i].value, (int)i);
  }
  EXPECT_EQ(r.seen.size(), 1u + 4u);  // 600, 700, 800, 900 ms; 1000 is not past
  // end adds a drag and a release behind the repeats, hence the checks counted from the back.
  g.end(0, T0 + 1000 * MS, r);
  EXPECT_EQ(r.seen[r.seen.size() - 2].type, EVENT_DRAG);
  EXPECT_EQ(r.seen.back().type, EVENT_RELEASE);
}

// Each case puts the gesture straight into a state, makes one report and checks the new state and
// the events sent. A second finger leads to the error state, which lasts until no finger is left.
TEST(touch_gesture, transitions_by_report)
{
  struct
  {
    const char* name;
    int before;
    int report;  // 0 start, 1 end with no finger left, 2 end with one left, 3 a far move
    int after;
    std::vector<int> dispatched;
  } cases[] = {
      {"start from none", MOTION_STATE_NONE, 0, MOTION_STATE_INIT, {}},
      {"second finger while holding", MOTION_STATE_HOLDING, 0, MOTION_STATE_ERROR, {EVENT_RELEASE}},
      {"second finger while moving", MOTION_STATE_MOVING, 0, MOTION_STATE_ERROR, {EVENT_RELEASE}},
      {"start in error is ignored", MOTION_STATE_ERROR, 0, MOTION_STATE_ERROR, {}},
      {"end of a hold", MOTION_STATE_HOLDING, 1, MOTION_STATE_NONE, {EVENT_DRAG, EVENT_RELEASE}},
      {"end with a finger left", MOTION_STATE_MOVING, 2, MOTION_STATE_ERROR,
       {EVENT_DRAG, EVENT_RELEASE}},
      {"last finger up after an error", MOTION_STATE_ERROR, 1, MOTION_STATE_NONE, {}},
      {"far move while holding", MOTION_STATE_HOLDING, 3, MOTION_STATE_MOVING, {}},
      {"far move before the hold", MOTION_STATE_INIT, 3, MOTION_STATE_INIT, {}},
      {"move without a touch", MOTION_STATE_NONE, 3, MOTION_STATE_NONE, {}},
  };
  for (auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    touch_gesture g;
    recording_target r;
    g.state = c.before;
    // Both the last and the first touch lie at the origin, so the distance of the move below is
    // simply its x.
    g.last_touch = touch_at(0, 0, T0);
    g.touch_start = g.last_touch;
    switch (c.report)
    {
      case 0:
        g.start(touch_at(5, 5, T0), T0, r);
        break;
      case 1:
      case 2:
        // The first argument is the number of fingers still down: one left gives the error state,
        // none gives a return to rest.
        g.end(c.report == 2 ? 1 : 0, T0, r);
        break;
      case 3:
        // One pixel beyond the 30 that still count as near.
        g.move(touch_at(31, 0, T0, EVENT_DRAG));
        break;
    }
    EXPECT_EQ(g.state, c.after);
    EXPECT_EQ(r.types(), c.dispatched);
  }
}

// Distance is measured from the previous report, not from the start: twenty steps of 20 px cover
// 400 px, yet none is far enough to leave holding.
TEST(touch_gesture, a_slow_drag_stays_holding_and_ends_in_one_move_to_its_last_point)
{
  touch_gesture g;
  recording_target r;
  g.start(touch_at(0, 0, T0), T0, r);
  tick_through(g, r, T0, T0 + 550 * MS);
  // 550 ms lies between the press at 500 and the first repeat due at 600.
  ASSERT_EQ(r.types(), std::vector<int>({EVENT_PRESS}));
  // Each report within 30 px of the one before, and each restarting the hold timing.
  int64_t t = T0 + 550 * MS;
  for (int x = 20; x <= 400; x += 20, t += 50 * MS)
  {
    g.move(touch_at(x, 0, t, EVENT_DRAG));
    // Reports come 50 ms apart, less than the 100 ms between repeats, so no hold event falls due
    // during the drag.
    g.tick(t, r);
  }
  EXPECT_EQ(g.state, MOTION_STATE_HOLDING);
  EXPECT_EQ(r.types(), std::vector<int>({EVENT_PRESS}));
  g.end(0, t, r);
  EXPECT_EQ(r.types(), std::vector<int>({EVENT_PRESS, EVENT_DRAG, EVENT_RELEASE}));
  // The near moves sent nothing themselves, so this single drag must carry the last position.
  EXPECT_EQ(r.seen[1].x, 400);
}

// The distance is 4294967295, which wraps to -1 in 32-bit arithmetic and would pass for a move of
// one pixel.
TEST(touch_gesture, a_move_across_the_whole_int_range_is_far)
{
  touch_gesture g;
  recording_target r;
  g.state = MOTION_STATE_HOLDING;
  g.last_touch = touch_at(INT_MIN, 0, T0);
  g.move(touch_at(INT_MAX, 0, T0, EVENT_DRAG));
  EXPECT_EQ(g.state, MOTION_STATE_MOVING);
}

// Covers both ways a press arises: at the end of a tap, and when the hold time passes. Either way
// the refusal is reported once.
TEST(touch_gesture, a_press_nobody_takes_is_rejected_and_gets_no_release)
{
  touch_gesture g;
  recording_target r;
  r.take = false;
  g.start(touch_at(1, 1, T0), T0, r);
  g.end(0, T0 + 50 * MS, r);
  EXPECT_EQ(r.types(), std::vector<int>({EVENT_PRESS}));
  EXPECT_EQ(r.rejects, 1);

  recording_target held;
  held.take = false;
  // The same gesture is used again, so this also needs the refused tap to have left it ready for a
  // new start.
  g.start(touch_at(1, 1, T0), T0, held);
  // Runs beyond the press at 500 ms, to show that later ticks neither offer it again nor add
  // repeats.
  tick_through(g, held, T0, T0 + 520 * MS);
  EXPECT_EQ(held.types(), std::vector<int>({EVENT_PRESS}));
  EXPECT_EQ(held.rejects, 1);
}

// A lost end report must not leave the gesture stuck, so every state other than none has to time
// out, the error state included.
TEST(touch_gesture, three_quiet_seconds_end_any_gesture)
{
  for (int state : {MOTION_STATE_INIT, MOTION_STATE_HOLDING, MOTION_STATE_MOVING,
                    MOTION_STATE_ERROR})
  {
    touch_gesture g;
    recording_target r;
    g.state = state;
    g.last_touch = touch_at(0, 0, T0);
    // With repeat n due at 500 + 100 n ms, number 1000 belongs at 100.5 seconds, far beyond the
    // tick below.
    g.last_touch.value = 1000;  // no hold repeats in the way
    // One millisecond past the limit of 3000.
    g.tick(T0 + 3001 * MS, r);
    EXPECT_EQ(g.state, MOTION_STATE_NONE) << state;
  }
}
