#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/web/net_client.h"
#include "toolkit/touch_hints.h"
#include "web/frame_rate_setting.h"
#include "web/http_files.h"
#include "web/web_display.h"
#include "web/web_protocol.h"

namespace {

// A child that records what reaches it and takes what it is told to take.
class recording_window : public window
{
 public:
  std::vector<event> seen;
  bool take = true;
  recording_window() : window(0) {}
  bool handle_event(event* e) override
  {
    seen.push_back(*e);
    return take;
  }
};

class web_display_test : public ::testing::Test
{
 protected:
  web_display* d = nullptr;
  recording_window* child = nullptr;
  ws_client browser;

  void SetUp() override
  {
    web_server_port = free_tcp_port();
    d = new web_display(3);
    child = new recording_window;
    d->add(child);
    child->set_geometry(0, 0, 800, 600);
    connect_ready(browser, 800, 600);
    d->select_connection();
    ASSERT_NE(d->current, nullptr);
    d->current->ready.load();
    drain(browser);
  }

  void TearDown() override { delete d; }

  // A browser whose size the server knows; its resize event stays queued when it is to claim
  // the display at the next process_input, as a newly opened page does.
  void connect_ready(ws_client& c, int w, int h, bool claim = false)
  {
    ASSERT_TRUE(c.open(web_server_port));
    int count = 0;
    ASSERT_TRUE(wait_for([&] {
      count = 0;
      for (auto* e = d->server->connections.head; e; e = e->next_element())
        count++;
      return d->server->connections.tail && !d->server->connections.tail->item->ready;
    }));
    web_socket_connection* record = d->server->connections.tail->item;
    c.send_words({WS_EVENT_RESIZE, 16, w, h});
    ASSERT_TRUE(wait_for([&] { return record->ready.load() && record->event_pending(); }));
    if (!claim)
      record->next_event_done();
  }

  // The newest connection's record.
  web_socket_connection* newest() { return d->server->connections.tail->item; }

  // The user of a watching browser asks for control; it is current after the next pass.
  void take_control(ws_client& c, web_socket_connection* record)
  {
    c.send_words({WS_EVENT_TAKE_CONTROL, 8});
    ASSERT_TRUE(wait_for([&] { return record->event_pending(); }));
    d->process_input();
    d->select_connection();
    ASSERT_EQ(d->current, record);
  }

  bool wait_for(const std::function<bool()>& cond, int timeout_ms = 10000)
  {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline)
    {
      if (cond())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
  }

  // Everything the browser receives until it has been quiet for a while.
  std::vector<std::vector<uint8_t>> drain(ws_client& c, int quiet_ms = 300)
  {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> m;
    while (c.read_message(m, quiet_ms))
      out.push_back(m);
    return out;
  }

  std::vector<int> types(const std::vector<std::vector<uint8_t>>& messages)
  {
    std::vector<int> t;
    for (auto& m : messages)
      t.push_back(word_at(m, 0));
    return t;
  }

  // Sends events and runs process_input until the browser's events are all taken.
  void input(const std::vector<std::vector<int32_t>>& events)
  {
    for (auto& e : events)
      browser.send_words(e);
    web_socket_connection* c = d->current;
    wait_for([&] {
      return c->event_write.load() == (c->event_read.load() + (int)events.size()) % WS_EVENT_SLOTS;
    });
    d->process_input();
  }

  // Runs the input loop for a while, as the main loop does.
  void run_for(int ms)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
      d->process_input();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<int> seen_types()
  {
    std::vector<int> t;
    for (auto& e : child->seen)
      t.push_back(e.type);
    return t;
  }
};

std::vector<int32_t> touch(int type, std::vector<std::pair<int, int>> points)
{
  std::vector<int32_t> w = {type, (int32_t)(12 + 8 * points.size()), (int32_t)points.size()};
  for (auto& p : points)
  {
    w.push_back(p.first);
    w.push_back(p.second);
  }
  return w;
}

}  // namespace

TEST_F(web_display_test, a_full_clear_is_a_layer_clear_and_a_smaller_fill_a_rectangle)
{
  d->clear(0x1234);
  auto got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_CLEAR_LAYER}));
  EXPECT_EQ(word_at(got[0], 8), 3);

  d->fill_rectangle(0xF800, {1, 0}, {799, 599});
  got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_SET_CURRENT_LAYER, WS_COMMAND_RECTANGLE}));
  EXPECT_EQ(word_at(got[1], 8), (int32_t)0xF80000FF);
  EXPECT_EQ(float_at(got[1], 12), 1.0f);
  EXPECT_EQ(float_at(got[1], 20), 799.0f);
}

TEST_F(web_display_test, layer_is_selected_once_and_follows_the_background_depth)
{
  d->draw_text("a", 0xFFFF, 1, 2, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  d->draw_text("b", 0xFFFF, 1, 2, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  d->begin_background();
  d->draw_line(2016, 0, 0, 5, 5);
  d->end_background();
  auto got = drain(browser);
  ASSERT_EQ(types(got),
            std::vector<int>({WS_COMMAND_SET_CURRENT_LAYER, WS_COMMAND_TEXT, WS_COMMAND_TEXT,
                              WS_COMMAND_SET_CURRENT_LAYER, WS_COMMAND_LINE}));
  EXPECT_EQ(word_at(got[0], 8), 3);
  EXPECT_EQ(word_at(got[3], 8), 2);
  EXPECT_EQ(float_at(got[4], 12), 1.0f);
}

TEST_F(web_display_test, font_size_is_sent_once_per_change_and_again_after_a_browser_switch)
{
  d->set_font_size(20);
  d->set_font_size(20);
  auto got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_FONT}));
  EXPECT_EQ(word_at(got[0], 8), 20);
  EXPECT_EQ(std::string((char*)&got[0][16]), "Helvetica");

  ws_client second;
  connect_ready(second, 640, 480);
  take_control(second, newest());
  EXPECT_EQ(d->width, 640);
  EXPECT_EQ(d->height, 480);
  drain(second);
  d->set_font_size(20);
  EXPECT_EQ(types(drain(second)), std::vector<int>({WS_COMMAND_FONT}));
}

// A page that opens, reloads or resizes takes nothing: it watches, with a bar that says who is
// in charge, and takes control only when asked to.
TEST_F(web_display_test, a_browser_that_opens_watches_and_takes_control_only_when_asked)
{
  web_socket_connection* first = d->current;
  ws_client second;
  connect_ready(second, 640, 480, true);  // its resize is still queued
  for (int pass = 0; pass < 3; pass++)
  {
    d->process_input();
    d->select_connection();
  }
  EXPECT_EQ(d->current, first);
  EXPECT_TRUE(drain(browser).empty());  // nothing changes for the browser in charge
  auto got = drain(second);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_CONTROL_BAR}));
  EXPECT_EQ(word_at(got[0], 8), WS_BAR_WATCHING_BROWSER);
  // The picture it is shown is the size of the one in charge.
  EXPECT_EQ(word_at(got[0], 12), 800);
  EXPECT_EQ(word_at(got[0], 16), 600);
  EXPECT_EQ(std::string((char*)&got[0][24]), "Another browser is in charge.");
  web_socket_connection* second_record = newest();

  // Resizes, a turn of the screen, moves, wheel and button-ups from the watcher are dropped.
  second.send_words({WS_EVENT_RESIZE, 16, 480, 640});
  second.send_words({WS_EVENT_MOUSE_MOVE, 16, 5, 5});
  second.send_words({WS_EVENT_WHEEL, 20, 7, 8, -1});
  second.send_words({WS_EVENT_BUTTON_UP, 20, 30, 40, 0});
  ASSERT_TRUE(wait_for([&] { return second_record->width.load() == 480; }));
  ASSERT_TRUE(wait_for([&] {
    return second_record->event_write.load() ==
           (second_record->event_read.load() + 4) % WS_EVENT_SLOTS;
  }));
  d->process_input();
  d->select_connection();
  EXPECT_EQ(d->current, first);
  EXPECT_FALSE(second_record->event_pending());
  EXPECT_TRUE(child->seen.empty());
  EXPECT_EQ(d->width, 800);

  // "Take control": the bars change sides.
  take_control(second, second_record);
  EXPECT_EQ(d->width, 480);
  EXPECT_EQ(d->height, 640);
  got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_CONTROL_BAR}));
  EXPECT_EQ(word_at(got[0], 8), WS_BAR_WATCHING_BROWSER);
  EXPECT_EQ(word_at(got[0], 12), 480);
  EXPECT_EQ(word_at(got[0], 16), 640);
  got = drain(second);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(word_at(got[0], 0), WS_COMMAND_CONTROL_BAR);
  EXPECT_EQ(word_at(got[0], 8), WS_BAR_IN_CHARGE);
  // Each change once: more passes send nothing more.
  for (int pass = 0; pass < 3; pass++)
  {
    d->process_input();
    d->select_connection();
  }
  EXPECT_TRUE(drain(browser).empty());
}

// Buttons belong to the browser they are held in: one left down elsewhere (or by a page that
// went away) must not hold back the next browser's clicks.
TEST_F(web_display_test, a_button_held_in_another_browser_does_not_hold_back_clicks)
{
  input({{WS_EVENT_BUTTON_DOWN, 20, 10, 20, 2}});
  d->ignore_rest_of_touch();
  child->seen.clear();

  ws_client second;
  connect_ready(second, 640, 480);
  web_socket_connection* second_record = newest();
  take_control(second, second_record);
  second.send_words({WS_EVENT_BUTTON_DOWN, 20, 15, 25, 0});
  second.send_words({WS_EVENT_BUTTON_UP, 20, 15, 25, 0});
  ASSERT_TRUE(wait_for([&] {
    return second_record->event_write.load() ==
           (second_record->event_read.load() + 2) % WS_EVENT_SLOTS;
  }));
  d->process_input();
  ASSERT_EQ(seen_types(), std::vector<int>({EVENT_PRESS, EVENT_RELEASE}));
  EXPECT_EQ(child->seen[0].buttons, 1);
  EXPECT_EQ(d->buttons, 0);
}

TEST_F(web_display_test, a_click_on_another_browser_claims_the_display_and_is_lost)
{
  ws_client second;
  connect_ready(second, 640, 480);
  web_socket_connection* second_record = newest();
  take_control(second, second_record);
  web_socket_connection* first_record = d->server->connections.head->item;
  ASSERT_NE(second_record, first_record);

  browser.send_words({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0});
  ASSERT_TRUE(wait_for([&] { return first_record->event_pending(); }));
  d->process_input();
  EXPECT_EQ(d->current, first_record);
  EXPECT_TRUE(child->seen.empty());
  EXPECT_EQ(d->width, 800);

  browser.send_words({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0});
  ASSERT_TRUE(wait_for([&] { return first_record->event_pending(); }));
  d->process_input();
  ASSERT_EQ(seen_types(), std::vector<int>({EVENT_PRESS}));
  EXPECT_TRUE(child->seen[0].is_mouse);
  EXPECT_EQ(child->seen[0].buttons, 1);
  EXPECT_EQ(child->seen[0].position[0].x, 10);
}

TEST_F(web_display_test, mouse_events_become_press_drag_release_and_wheel)
{
  input({{WS_EVENT_MOUSE_MOVE, 16, 5, 5},  // no button held: dropped
         {WS_EVENT_BUTTON_DOWN, 20, 10, 20, 2},
         {WS_EVENT_MOUSE_MOVE, 16, 30, 40},
         {WS_EVENT_BUTTON_UP, 20, 30, 40, 2},
         {WS_EVENT_WHEEL, 20, 7, 8, -1}});
  ASSERT_EQ(seen_types(), std::vector<int>({EVENT_PRESS, EVENT_DRAG, EVENT_RELEASE, EVENT_WHEEL}));
  EXPECT_EQ(child->seen[0].buttons, 4);
  EXPECT_EQ(child->seen[2].buttons, 4);  // the release carries the buttons before the change
  EXPECT_EQ(child->seen[3].value, -1);
  EXPECT_EQ(d->buttons, 0);
}

TEST_F(web_display_test,
       ignoring_the_rest_of_a_touch_holds_back_mouse_events_while_a_button_is_down)
{
  input({{WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0}});
  d->ignore_rest_of_touch();
  input({{WS_EVENT_MOUSE_MOVE, 16, 30, 40}, {WS_EVENT_BUTTON_UP, 20, 30, 40, 0}});
  EXPECT_EQ(seen_types(), std::vector<int>({EVENT_PRESS}));
  input({{WS_EVENT_BUTTON_DOWN, 20, 11, 21, 0}});
  EXPECT_EQ(seen_types(), std::vector<int>({EVENT_PRESS, EVENT_PRESS}));
  EXPECT_FALSE(d->ignore_touch);
}

TEST_F(web_display_test, a_tap_dispatches_press_move_and_release_at_its_end)
{
  input({touch(WS_EVENT_TOUCHSTART, {{100, 100}})});
  EXPECT_TRUE(child->seen.empty());
  EXPECT_EQ(d->gesture.state, MOTION_STATE_INIT);
  input({touch(WS_EVENT_TOUCHEND, {})});
  ASSERT_EQ(seen_types(), std::vector<int>({EVENT_PRESS, EVENT_DRAG, EVENT_RELEASE}));
  EXPECT_FALSE(child->seen[0].is_mouse);
  EXPECT_EQ(child->seen[0].touch_count, 1);
  EXPECT_EQ(child->seen[0].position[0].x, 100);
  EXPECT_EQ(d->gesture.state, MOTION_STATE_NONE);
}

TEST_F(web_display_test, holding_still_gives_a_press_after_half_a_second_then_hold_repeats)
{
  auto start = std::chrono::steady_clock::now();
  input({touch(WS_EVENT_TOUCHSTART, {{100, 100}})});
  run_for(1500);
  long elapsed_ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  auto types_now = seen_types();
  ASSERT_GE(types_now.size(), 2u);
  EXPECT_EQ(types_now[0], EVENT_PRESS);
  EXPECT_EQ(child->seen[0].value, 0);
  EXPECT_GE(child->seen[0].time_us, 0);
  for (size_t i = 1; i < types_now.size(); i++)
  {
    EXPECT_EQ(types_now[i], EVENT_HOLD);
    EXPECT_EQ(child->seen[i].value, (int)i);
  }
  // No more than the repeats due in the time that really passed (a loaded machine runs longer
  // than asked): the press at 500 ms, then one hold every 100 ms.
  EXPECT_LE((long)types_now.size(), 1 + (elapsed_ms - 500) / 100 + 1);
  EXPECT_EQ(d->gesture.state, MOTION_STATE_HOLDING);

  // A second finger ends the gesture with one release and everything is ignored until all lift.
  child->seen.clear();
  input({touch(WS_EVENT_TOUCHSTART, {{100, 100}, {300, 300}})});
  input({touch(WS_EVENT_TOUCHMOVE, {{150, 150}, {300, 300}}),
         touch(WS_EVENT_TOUCHEND, {{300, 300}})});
  // A hold repeat may still fall due just before the second finger is taken.
  auto after = seen_types();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), EVENT_RELEASE);
  EXPECT_EQ(std::count(after.begin(), after.end(), EVENT_RELEASE), 1);
  EXPECT_EQ(d->gesture.state, MOTION_STATE_ERROR);
  input({touch(WS_EVENT_TOUCHEND, {})});
  EXPECT_EQ(d->gesture.state, MOTION_STATE_NONE);
  EXPECT_EQ(seen_types(), after);
}

TEST_F(web_display_test, a_press_nobody_takes_shows_the_touch_areas_with_one_rejected_beep)
{
  child->take = false;
  show_touch_areas = false;
  drain(browser);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));  // past the last beep
  input({{WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0},
         {WS_EVENT_BUTTON_UP, 20, 10, 20, 0},
         {WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0}});
  EXPECT_TRUE(show_touch_areas);
  auto got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_BEEP}));  // at most one per 300 ms
  EXPECT_EQ(word_at(got[0], 8), BEEP_ID_ENTRY_REJECTED);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  d->process_input();
  EXPECT_FALSE(show_touch_areas);
}

TEST_F(web_display_test, beeps_closer_than_300_ms_are_one_unless_they_answer_a_touch)
{
  const int T = BEEP_ID_TOUCH_RECOGNIZED, A = BEEP_ID_ENTRY_ACCEPTED, R = BEEP_ID_ENTRY_REJECTED;
  struct
  {
    std::vector<int> asked;  // within a few milliseconds
    std::vector<int> sent;
  } cases[] = {
      {{T, R}, {T, R}},     // a refused touch: the refusal follows the touch beep
      {{T, A}, {T, A}},     // an accepted entry likewise
      {{T, R, R}, {T, R}},  // but only the first answer
      {{T, T}, {T}},       {{R, R, R}, {R}}, {{A, R}, {A}}, {{R, T}, {R}},
  };
  for (auto& c : cases)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(350));  // past the last beep
    drain(browser);
    for (int id : c.asked)
    {
      if (id == T)
        d->beep_touch_recognized();
      else if (id == A)
        d->beep_entry_accepted();
      else
        d->beep_entry_rejected();
    }
    std::vector<int> sent;
    for (auto& message : drain(browser))
      if (word_at(message, 0) == WS_COMMAND_BEEP)
        sent.push_back(word_at(message, 8));
    EXPECT_EQ(sent, c.sent) << c.asked.size() << " beeps starting with " << c.asked[0];
  }
}

// A size out of range closes the connection; the display keeps the last good size meanwhile
// (a screen of -1577049368 x 2035548160 overflowed the layout of the corner areas).
TEST_F(web_display_test, a_resize_to_a_size_out_of_range_never_becomes_the_displays)
{
  input({{WS_EVENT_RESIZE, 16, 1000, 700}});
  EXPECT_EQ(d->width, 1000);
  EXPECT_EQ(d->height, 700);
  input({{WS_EVENT_RESIZE, 16, -1577049368, 2035548160}});
  EXPECT_EQ(d->width, 1000);
  EXPECT_EQ(d->height, 700);
  EXPECT_TRUE(d->current == nullptr || d->current->closing.load());
}

TEST_F(web_display_test, a_flooding_browser_cannot_keep_process_input_busy)
{
  std::vector<int32_t> move = {WS_EVENT_WHEEL, 20, 1, 2, 1};
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    while (!stop)
      browser.send_words(move);
  });
  web_socket_connection* c = d->current;
  ASSERT_TRUE(wait_for([&] { return c->event_queue_full(); }));
  for (int pass = 0; pass < 20; pass++)
  {
    size_t before = child->seen.size();
    d->process_input();  // must come back even though the browser never stops sending
    EXPECT_LE(child->seen.size() - before, (size_t)WEB_EVENTS_PER_PASS);
  }
  stop = true;
  shutdown(browser.fd, SHUT_RDWR);  // a send blocked on the full socket returns
  flood.join();
}

TEST_F(web_display_test, refresh_waits_for_the_browser_to_acknowledge_graphs)
{
  const float pairs[2] = {0, 1};
  d->draw_graph_data(2016, 1, pairs, 0, 1, 0, 1, 0, 1, 0, 0, 10, 10);
  EXPECT_FALSE(d->refresh());
  auto got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_SET_CURRENT_LAYER, WS_COMMAND_GRAPH_DATA}));
  browser.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(got[1], 56)});
  ASSERT_TRUE(wait_for([&] { return d->refresh(); }));
  got = drain(browser);
  // The full frame: layers, the tree drawn into the background, copied, and the overlay moved.
  EXPECT_EQ(types(got).front(), WS_COMMAND_SET_LAYER_VISIBILITY);
  EXPECT_EQ(types(got).back(), WS_COMMAND_MOVE_LAYER_TO_LAYER);
  EXPECT_EQ(word_at(got.back(), 8), 3);
  EXPECT_EQ(word_at(got.back(), 12), 1);
}

// An idle menu must not send a frame per main-loop pass; a change is sent at once.
TEST_F(web_display_test, overlay_only_frames_go_out_at_most_sixty_a_second_and_changes_at_once)
{
  d->overlay_frame_period_us = 10000000;
  ASSERT_TRUE(d->refresh());
  drain(browser);
  int drawn = 0;
  for (int pass = 0; pass < 50; pass++)
    drawn += d->refresh();
  EXPECT_EQ(drawn, 0);
  EXPECT_TRUE(drain(browser, 50).empty());

  child->mark_changed();
  EXPECT_TRUE(d->refresh());
  EXPECT_EQ(types(drain(browser)).back(), WS_COMMAND_MOVE_LAYER_TO_LAYER);

  // A period later the overlay alone goes out.
  d->last_frame_us -= d->overlay_frame_period_us;
  EXPECT_TRUE(d->refresh());
  EXPECT_EQ(types(drain(browser)), std::vector<int>({WS_COMMAND_MOVE_LAYER_TO_LAYER}));
  EXPECT_EQ(WEB_OVERLAY_FRAME_PERIOD_US, 16666);
}

// The configuration file sets the limit (web_frame_rate, on a board too); a host's benchmarks
// lift it with QEV_WEB_FRAME_RATE=0, which goes before the file. A bad setting is reported and
// the next one in line taken.
TEST(frame_rate_setting, takes_frames_per_second_or_nothing)
{
  const std::pair<const char*, int64_t> cases[] = {
      {"60", 16666}, {"0", 0},    {"1000", 1000}, {"1", 1000000}, {"1001", -1},
      {"-1", -1},    {"60x", -1}, {"", -1},       {"x", -1},      {nullptr, -1}};
  for (const auto& [text, period] : cases)
    EXPECT_EQ(frame_period_for_setting(text), period) << (text ? text : "(null)");

  struct
  {
    long configured;
    const char* override_text;
    int64_t period;
    const char* printed;
  } choices[] = {
      {60, nullptr, 16666, ""},
      {30, nullptr, 33333, ""},
      {0, nullptr, 0, ""},
      {30, "0", 0, ""},
      {30, "fast", 33333,
       "Ignoring QEV_WEB_FRAME_RATE=\"fast\": it takes frames per second from 0 to 1000.\n"},
      {5000, nullptr, WEB_OVERLAY_FRAME_PERIOD_US,
       "Ignoring web_frame_rate 5000: it takes frames per second from 0 to 1000.\n"},
      {-1, "120", 8333, ""},
  };
  for (const auto& c : choices)
  {
    testing::internal::CaptureStdout();
    EXPECT_EQ(choose_frame_period(c.configured, c.override_text), c.period) << c.configured;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

TEST_F(web_display_test, svg_text_is_published_once_under_a_path_of_its_own)
{
  static const char svg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  int count = http_file_count();
  d->draw_svg_data(svg, 0, 10, 20, 30, 40);
  d->draw_svg_data(svg, 0, 10, 20, 30, 40);
  EXPECT_EQ(http_file_count(), count + 1);
  std::string path = "dynamic_svg_" + std::to_string(count) + ".svg";
  EXPECT_STREQ(find_http_path(svg), path.c_str());
  auto got = drain(browser);
  ASSERT_EQ(types(got), std::vector<int>({WS_COMMAND_SET_CURRENT_LAYER, WS_COMMAND_SVG_FROM_WEB,
                                          WS_COMMAND_SVG_FROM_WEB}));
  EXPECT_EQ(std::string((char*)&got[1][28]), path);
  EXPECT_EQ(http_get(web_server_port, "/" + path).body, svg);
}

TEST_F(web_display_test, message_box_is_framed_in_the_middle_and_shown_at_once)
{
  d->show_message_box("Hi", 30, 0xFFFF, 0x001F);
  auto got = drain(browser);
  ASSERT_EQ(types(got),
            std::vector<int>({WS_COMMAND_FONT, WS_COMMAND_SET_CURRENT_LAYER, WS_COMMAND_RECTANGLE,
                              WS_COMMAND_LINE, WS_COMMAND_LINE, WS_COMMAND_LINE, WS_COMMAND_LINE,
                              WS_COMMAND_TEXT, WS_COMMAND_MOVE_LAYER_TO_LAYER}));
  int u = d->text_width("Hi");
  EXPECT_EQ(float_at(got[2], 12), 400.0f - u - 60);
  EXPECT_EQ(float_at(got[2], 16), 300.0f - 30 - 60);
  EXPECT_EQ(float_at(got[7], 16), 400.0f);
}

TEST_F(web_display_test, a_touch_moving_across_the_whole_int_range_leaves_holding)
{
  // The distance of 4 294 967 287 pixels must not wrap round to a few pixels.
  input({touch(WS_EVENT_TOUCHSTART, {{-2147483640, 100}})});
  ASSERT_TRUE(wait_for([&] {
    d->process_input();
    return d->gesture.state == MOTION_STATE_HOLDING;
  }));
  input({touch(WS_EVENT_TOUCHMOVE, {{2147483647, 100}})});
  EXPECT_EQ(d->gesture.state, MOTION_STATE_MOVING);
}

// A waterfall goes out as the rows the browser lacks: the whole held picture the first time and
// after a resize, then only the new rows each frame, each command acknowledged like graph data.
TEST_F(web_display_test, a_waterfall_sends_its_history_once_and_then_only_new_rows)
{
  const int w = 1800, h = 900;
  std::vector<uint8_t> ring((size_t)w * h);
  waterfall_picture p;
  p.id = 7;
  p.width = w;
  p.height = h;
  p.levels = ring.data();
  p.left = 60;
  p.top = 80;
  auto make_rows = [&](int n) {
    for (int k = 0; k < n; k++)
    {
      p.newest = (p.newest + 1) % h;
      std::fill(ring.begin() + (int64_t)p.newest * w, ring.begin() + (int64_t)(p.newest + 1) * w,
                (uint8_t)(1 + p.rows_made % 255));
      p.rows_made++;
      p.rows_held = std::min(p.rows_held + 1, h);
    }
  };
  auto frame = [&] {
    d->draw_waterfall(p);
    std::vector<std::vector<uint8_t>> got = drain(browser, 100);
    int32_t last = 0;
    for (auto& m : got)
      if (word_at(m, 0) == WS_COMMAND_WATERFALL)
        last = word_at(m, 40);
    if (last)
      browser.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, last});
    return got;
  };
  auto waterfall_commands = [&](const std::vector<std::vector<uint8_t>>& got) {
    std::vector<std::vector<uint8_t>> out;
    for (auto& m : got)
      if (word_at(m, 0) == WS_COMMAND_WATERFALL)
        out.push_back(m);
    return out;
  };

  make_rows(500);
  auto whole = waterfall_commands(frame());
  ASSERT_GE(whole.size(), 2u);
  int rows = 0;
  for (size_t i = 0; i < whole.size(); i++)
  {
    EXPECT_EQ(word_at(whole[i], 28), i == 0 ? WS_WATERFALL_NEW_PICTURE : 0);
    EXPECT_EQ(word_at(whole[i], 32), rows);
    const int n = word_at(whole[i], 36);
    EXPECT_EQ(whole[i].size(), (size_t)(WS_WATERFALL_FIXED_BYTES + w * n + 3) / 4 * 4);
    EXPECT_LT(whole[i].size(), (size_t)WS_COMMAND_SLOT_BYTES);
    rows += n;
  }
  EXPECT_EQ(rows, 500);
  // The newest row first.
  EXPECT_EQ(whole[0][WS_WATERFALL_FIXED_BYTES], 1 + 499 % 255);

  // Next frame: the two new rows alone, the rest scrolled down in the browser.
  make_rows(2);
  auto next = waterfall_commands(frame());
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(word_at(next[0], 28), 2);
  EXPECT_EQ(word_at(next[0], 32), 0);
  EXPECT_EQ(word_at(next[0], 36), 2);
  // A frame without new rows still shows the picture: a header alone.
  auto idle = waterfall_commands(frame());
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(word_at(idle[0], 36), 0);
  EXPECT_EQ(idle[0].size(), (size_t)WS_WATERFALL_FIXED_BYTES);
  ASSERT_TRUE(wait_for([&] { return d->caught_up(); }));

  // A resize: the browser takes the picture whole again.
  input({{WS_EVENT_RESIZE, 16, 1920, 1080}});
  make_rows(1);
  auto again = waterfall_commands(frame());
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(word_at(again[0], 28), WS_WATERFALL_NEW_PICTURE);
}

// One waterfall at 1920 x 1080 with a new row: a frame's bytes besides the row stay under 4 kB.
TEST_F(web_display_test, a_waterfall_frame_costs_little_more_than_its_rows)
{
  input({{WS_EVENT_RESIZE, 16, 1920, 1080}});
  ASSERT_TRUE(d->refresh());
  drain(browser);
  const int w = 1750, h = 950;
  std::vector<uint8_t> ring((size_t)w * h, 100);
  waterfall_picture p;
  p.id = 3;
  p.width = w;
  p.height = h;
  p.levels = ring.data();
  p.rows_held = h;
  p.rows_made = h;
  d->draw_waterfall(p);  // the history goes first
  auto history = drain(browser);
  browser.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(history.back(), 40)});
  ASSERT_TRUE(wait_for([&] { return d->caught_up(); }));
  p.rows_made++;
  p.newest = 1;
  d->last_frame_us -= d->overlay_frame_period_us;
  // The waterfall's part of the frame, then the rest of an overlay frame as refresh sends it.
  d->draw_waterfall(p);
  size_t bytes = 0;
  auto rows = drain(browser);
  for (auto& m : rows)
    bytes += m.size();
  browser.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(rows.back(), 40)});
  ASSERT_TRUE(wait_for([&] { return d->refresh(); }));
  for (auto& m : drain(browser))
    bytes += m.size();
  printf("waterfall frame: %zu bytes, %d of them the row\n", bytes, w);
  EXPECT_LE(bytes, 4096u + w);
}

namespace {

// A window that draws a curve into every frame's overlay, as a graph does.
class curve_window : public window
{
 public:
  int columns = 2000;
  float level = 0;
  curve_window() : window(0) {}
  void draw_touch_hints() override
  {
    std::vector<float> pairs(2 * columns, level);
    get_display()->draw_graph_data(0xFFFF, columns, pairs.data(), 0, 1, 0, columns, -1, 1, 0, 0,
                                   800, 600);
  }
};

// Reads one frame (up to the overlay's move into view), answering graph commands as the client
// does; false when none came.
bool read_frame(ws_client& c, std::vector<std::vector<uint8_t>>* frame = nullptr,
                int timeout_ms = 2000)
{
  std::vector<uint8_t> m;
  while (c.read_message(m, timeout_ms))
  {
    if (frame)
      frame->push_back(m);
    if (word_at(m, 0) == WS_COMMAND_GRAPH_DATA)
      c.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(m, 56)});
    if (word_at(m, 0) == WS_COMMAND_MOVE_LAYER_TO_LAYER && word_at(m, 8) == 3 &&
        word_at(m, 12) == 1)
      return true;
  }
  return false;
}

}  // namespace

TEST_F(web_display_test, a_watcher_gets_the_same_frames_and_one_that_stops_reading_holds_up_no_one)
{
  auto* curve = new curve_window;
  d->add(curve);
  d->overlay_frame_period_us = 0;
  ws_client watcher, stuck;
  connect_ready(watcher, 1024, 768);
  stuck.receive_buffer_bytes = 4096;
  connect_ready(stuck, 640, 480);
  web_socket_connection* stuck_record = newest();
  d->select_connection();

  // The first frame is whole, and both the watcher and the browser in charge get it, byte for
  // byte (after the watcher's bar).
  ASSERT_TRUE(d->refresh());
  std::vector<std::vector<uint8_t>> in_charge, watched;
  ASSERT_TRUE(read_frame(browser, &in_charge));
  ASSERT_TRUE(read_frame(watcher, &watched));
  ASSERT_GE(watched.size(), 2u);
  EXPECT_EQ(word_at(watched[0], 0), WS_COMMAND_CONTROL_BAR);
  watched.erase(watched.begin());
  EXPECT_EQ(watched, in_charge);

  // 200 frames with a curve of 2000 columns (16 kB) each: the one that does not read gets
  // a few and then skips, without slowing the browser in charge, which gets every frame.
  auto start = std::chrono::steady_clock::now();
  int frames = 0, watched_frames = 0;
  for (int i = 0; i < 200; i++)
  {
    curve->level = (float)i / 200;
    ASSERT_TRUE(wait_for([&] { return d->refresh(); }, 2000)) << "frame " << i;
    ASSERT_TRUE(read_frame(browser)) << "frame " << i;
    frames++;
    std::vector<std::vector<uint8_t>> w;
    if (read_frame(watcher, &w, 0))
      watched_frames++;
  }
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(frames, 200);
  EXPECT_GT(watched_frames, 20);
  EXPECT_FALSE(stuck_record->closing.load());
  // Well below the 3 s a stuck browser in charge could cost the main loop.
  EXPECT_LT(ms, 2500);

  // Reading again, it catches up: its last frame shows the curve as it is now.
  std::vector<std::vector<uint8_t>> last;
  for (int i = 0; i < 50; i++)
  {
    ASSERT_TRUE(wait_for([&] { return d->refresh(); }, 2000));
    ASSERT_TRUE(read_frame(browser));
    while (read_frame(stuck, &last, 20))
    {}
  }
  ASSERT_TRUE(wait_for([&] { return d->refresh(); }, 2000));
  ASSERT_TRUE(read_frame(browser));
  last.clear();
  ASSERT_TRUE(read_frame(stuck, &last, 2000));
  bool has_curve = false;
  for (auto& m : last)
    if (word_at(m, 0) == WS_COMMAND_GRAPH_DATA)
      has_curve = float_at(m, 60) == curve->level;
  EXPECT_TRUE(has_curve);
  EXPECT_FALSE(stuck_record->closing.load());
}

// With a control password, a browser that has not logged in only watches: its presses, touches
// and "Take control" go nowhere, even when it is the only browser and so the one drawn for.
TEST_F(web_display_test, a_browser_not_logged_in_changes_nothing)
{
  web_socket_connection* first = d->current;
  first->may_control = false;
  ws_client second;
  connect_ready(second, 640, 480);
  web_socket_connection* guest = newest();
  guest->may_control = false;
  d->select_connection();
  auto got = drain(second);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(word_at(got[0], 0), WS_COMMAND_CONTROL_BAR);
  EXPECT_EQ(word_at(got[0], 8), WS_BAR_LOG_IN);
  EXPECT_EQ(std::string((char*)&got[0][24]), "Watching. Log in to take control.");

  for (ws_client* c : {&browser, &second})
  {
    c->send_words({WS_EVENT_TAKE_CONTROL, 8});
    c->send_words({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0});
    c->send_words({WS_EVENT_BUTTON_UP, 20, 10, 20, 0});
    c->send_words(touch(WS_EVENT_TOUCHSTART, {{100, 100}}));
    c->send_words(touch(WS_EVENT_TOUCHEND, {}));
  }
  ASSERT_TRUE(wait_for([&] {
    return first->event_write.load() == (first->event_read.load() + 5) % WS_EVENT_SLOTS &&
           guest->event_write.load() == (guest->event_read.load() + 5) % WS_EVENT_SLOTS;
  }));
  run_for(100);
  d->select_connection();
  EXPECT_EQ(d->current, first);
  EXPECT_TRUE(child->seen.empty());
  EXPECT_FALSE(first->event_pending());
  EXPECT_FALSE(guest->event_pending());

  // Logged in (the record says so), the same click takes control and the next one is used.
  guest->may_control = true;
  take_control(second, guest);
  second.send_words({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0});
  ASSERT_TRUE(wait_for([&] { return guest->event_pending(); }));
  d->process_input();
  EXPECT_EQ(seen_types(), std::vector<int>({EVENT_PRESS}));
}

// While a script holds the SCPI lock every browser watches, the one in charge too, and nothing a
// browser sends changes anything; when it ends the bars are as before.
TEST_F(web_display_test, under_remote_control_every_browser_watches_and_changes_nothing)
{
  web_socket_connection* first = d->current;
  ws_client second;
  connect_ready(second, 640, 480);
  web_socket_connection* watcher = newest();
  d->select_connection();
  drain(second);

  d->under_remote_control = true;
  d->select_connection();
  for (ws_client* c : {&browser, &second})
  {
    auto got = drain(*c);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(word_at(got[0], 0), WS_COMMAND_CONTROL_BAR);
    EXPECT_EQ(word_at(got[0], 8), WS_BAR_REMOTE_CONTROL);
    EXPECT_EQ(std::string((char*)&got[0][24]), "Under remote control");
  }

  for (ws_client* c : {&browser, &second})
  {
    c->send_words({WS_EVENT_TAKE_CONTROL, 8});
    c->send_words({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0});
    c->send_words({WS_EVENT_BUTTON_UP, 20, 10, 20, 0});
    c->send_words(touch(WS_EVENT_TOUCHSTART, {{100, 100}}));
    c->send_words(touch(WS_EVENT_TOUCHEND, {}));
  }
  ASSERT_TRUE(wait_for([&] {
    return first->event_write.load() == (first->event_read.load() + 5) % WS_EVENT_SLOTS &&
           watcher->event_write.load() == (watcher->event_read.load() + 5) % WS_EVENT_SLOTS;
  }));
  run_for(100);
  d->select_connection();
  EXPECT_EQ(d->current, first);
  EXPECT_TRUE(child->seen.empty());
  EXPECT_FALSE(first->event_pending());
  EXPECT_FALSE(watcher->event_pending());

  d->under_remote_control = false;
  d->select_connection();
  auto got = drain(browser);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(word_at(got[0], 8), WS_BAR_IN_CHARGE);
  got = drain(second);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(word_at(got[0], 8), WS_BAR_WATCHING_BROWSER);
  input({{WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0}});
  EXPECT_EQ(seen_types(), std::vector<int>({EVENT_PRESS}));
}

// More new rows than one command carries still give the frame its picture (the history again);
// a frame that shows no waterfall ends the browser's copy, which then comes whole again.
TEST_F(web_display_test, a_waterfall_too_far_behind_or_not_shown_for_a_frame_comes_whole)
{
  input({{WS_EVENT_RESIZE, 16, 1920, 1080}});
  ASSERT_TRUE(d->refresh());
  drain(browser);
  const int w = 1800, h = 900;
  const int rows_per_command = (WS_COMMAND_SLOT_BYTES - WS_WATERFALL_FIXED_BYTES) / w;
  std::vector<uint8_t> ring((size_t)w * h, 50);
  waterfall_picture p;
  p.id = 9;
  p.width = w;
  p.height = h;
  p.levels = ring.data();
  p.rows_held = 200;
  p.rows_made = 200;
  auto waterfall_frame = [&] {
    d->draw_waterfall(p);
    std::vector<std::vector<uint8_t>> out;
    int32_t last = 0;
    for (auto& m : drain(browser, 100))
      if (word_at(m, 0) == WS_COMMAND_WATERFALL)
      {
        out.push_back(m);
        last = word_at(m, 40);
      }
    if (last)
      browser.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, last});
    EXPECT_TRUE(wait_for([&] { return d->caught_up(); }));
    return out;
  };
  ASSERT_GE(waterfall_frame().size(), 2u);

  p.rows_made += rows_per_command + 5;
  p.rows_held += rows_per_command + 5;
  auto behind = waterfall_frame();
  ASSERT_GE(behind.size(), 2u);
  EXPECT_EQ(word_at(behind[0], 28), WS_WATERFALL_NEW_PICTURE);
  p.rows_made++;
  auto next = waterfall_frame();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(word_at(next[0], 28), 1);

  // The frame those rows belong to ends; a whole frame without the waterfall follows (the
  // screen changed), then the waterfall again.
  for (int frame = 0; frame < 2; frame++)
  {
    d->last_frame_us -= d->overlay_frame_period_us;
    ASSERT_TRUE(wait_for([&] { return d->refresh(); }));
    drain(browser, 100);
  }
  p.rows_made++;
  auto back = waterfall_frame();
  ASSERT_GE(back.size(), 2u);
  EXPECT_EQ(word_at(back[0], 28), WS_WATERFALL_NEW_PICTURE);
}
