/*
 * Checks how a display hands input to its windows and how the multiplexer chooses an output. The
 * plain tests feed events and drawing calls to a recording display and look at who saw what. The
 * fixture tests put a web display on a free port under a multiplexer, first with no viewer and
 * then with a socket client, and use refresh to update the primary output and to learn whether a
 * frame reached anybody.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "display/displays.h"
#include "tests/app/temp_dir.h"
#include "tests/display/recording_display.h"
#include "tests/web/net_client.h"
#include "web/web_display.h"
#include "web/web_interface.h"
#include "web/web_protocol.h"

namespace {

// Counts the events it is offered and gives a fixed answer, so a test can tell whether an event
// stopped here (take true) or went on to the next receiver (take false).
class taker : public window
{
 public:
  int seen = 0;
  bool take;
  explicit taker(bool take) : window(0), take(take) {}
  bool handle_event(event*) override
  {
    seen++;
    return take;
  }
};

event press_at(int x, int y)
{
  event e{};
  e.type = EVENT_PRESS;
  e.position[0] = {x, y};
  return e;
}

}  // namespace

TEST(display, captures_see_events_first_most_recent_first_and_are_listed_once)
{
  recording_display d(800, 600);
  taker* below = new taker(true);
  d.add(below);
  below->set_geometry(0, 0, 800, 600);
  taker older(false), newer(true);
  d.capture_events(&older);
  d.capture_events(&newer);
  // Capturing a listed window again neither adds an entry nor moves it to the front: newer still
  // gets the press first and takes it, so older and the child see nothing.
  d.capture_events(&older);
  int listed = 0;
  for (auto* e = d.capture_list.head; e; e = e->next_element())
    listed++;
  EXPECT_EQ(listed, 2);

  event e = press_at(10, 10);
  EXPECT_TRUE(d.handle_event(&e));
  EXPECT_EQ(newer.seen, 1);
  EXPECT_EQ(older.seen, 0);
  EXPECT_EQ(below->seen, 0);

  // With newer gone, older is offered the event and declines it, and the same call passes it on to
  // the child, so both counters reach 1.
  d.release_events(&newer);
  taker never_listed(true);
  d.release_events(&never_listed);
  EXPECT_TRUE(d.handle_event(&e));
  EXPECT_EQ(older.seen, 1);
  EXPECT_EQ(below->seen, 1);

  d.pane_changed();  // a pane switch drops every capture
  EXPECT_EQ(d.capture_list.head, nullptr);
}

TEST(display_death, releasing_no_window_is_a_programming_error)
{
  // The statement runs in a child process, so its death does not end the test run; the empty
  // pattern accepts any error text.
  EXPECT_DEATH(
      {
        recording_display d(10, 10);
        d.release_events(nullptr);
      },
      "");
}

TEST(display, input_within_the_hold_off_is_swallowed)
{
  recording_display d(800, 600);
  taker* child = new taker(true);
  d.add(child);
  child->set_geometry(0, 0, 800, 600);
  d.hold_off_input(10000);
  event e = press_at(10, 10);
  // A swallowed event still reports true, so the caller takes it as handled although no window saw
  // it.
  EXPECT_TRUE(d.handle_event(&e));
  EXPECT_EQ(child->seen, 0);
  usleep(20000);
  EXPECT_TRUE(d.handle_event(&e));
  EXPECT_EQ(child->seen, 1);
  EXPECT_EQ(d.hold_off_us, 0);
}

TEST(display, the_notice_is_drawn_centred_in_two_lines)
{
  recording_display d(1000, 800);
  show_other_display_notice(&d);
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].text, "Some other display is active.");
  EXPECT_EQ(d.texts[0].c, COLOR_AZURE);
  EXPECT_EQ(d.texts[0].x, 500);
  EXPECT_EQ(d.texts[0].y, 340);
  EXPECT_EQ(d.texts[0].flags, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  EXPECT_EQ(d.texts[0].font_size, 40);
  EXPECT_EQ(d.texts[1].text, "Click to reclaim.");
  EXPECT_EQ(d.texts[1].y, 400);
}

// A virtual board of its own: the multiplexer's monitor check looks at the board's card.
class displays_test : public ::testing::Test
{
 protected:
  temp_dir dir;
  displays* d = nullptr;
  web_display* web = nullptr;  // owned by d
  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1);
    // The port has to be set before the web display is built, because the browser test connects to
    // this same number.
    web_server_port = free_tcp_port();
    web = new web_display(3);
    d = new displays(3, web);
  }
  void TearDown() override
  {
    delete d;
    unsetenv("QEV_BOARD_DIR");
  }
};

TEST_F(displays_test, without_any_output_drawing_is_dropped_and_refresh_succeeds)
{
  EXPECT_TRUE(d->refresh());
  EXPECT_FALSE(d->frame_reached_a_viewer);  // the engine need not keep up with nobody
  EXPECT_EQ(d->primary(), nullptr);
  // With no output to ask, fixed measures come back; the browser test takes any width other than
  // 200 as proof that calls are forwarded.
  EXPECT_EQ(d->text_width("anything"), 200);
  EXPECT_EQ(d->text_height("anything"), 100);
  EXPECT_TRUE(d->draw_svg_file("/nonexistent.svg", 0, 0, 0, 0));
  d->draw_text("dropped", 0xFFFF, 1, 1, 0);
  EXPECT_TRUE(d->caught_up());
  EXPECT_FALSE(d->is_calibrating());
}

TEST_F(displays_test, a_browser_makes_the_web_display_primary_with_its_size)
{
  ws_client browser;
  ASSERT_TRUE(browser.open(web_server_port));
  for (int i = 0; i < 5000 && !web->server->connections.tail; i++)
    usleep(1000);
  ASSERT_NE(web->server->connections.tail, nullptr);
  browser.send_words({WS_EVENT_RESIZE, 16, 1000, 800});
  web_socket_connection* c = web->server->connections.tail->item;
  for (int i = 0; i < 5000 && !c->ready; i++)
    usleep(1000);
  ASSERT_TRUE(c->ready.load());

  testing::internal::CaptureStdout();
  d->refresh();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(d->primary(), static_cast<display*>(d->web));
  EXPECT_EQ(d->width, 1000);
  EXPECT_EQ(d->height, 800);
  EXPECT_NE(out.find("Changed to new primary display with width 1000 and height 800\n"),
            std::string::npos);
  EXPECT_TRUE(d->frame_reached_a_viewer);
  EXPECT_GT(web->hold_off_us, 0);  // the reclaiming touch does not press what lies under it

  // Drawing on the multiplexer now reaches the browser.
  EXPECT_NE(d->text_width("Qev"), 200);

  // Gone, the browser leaves the browsers' output in charge of nobody.
  browser.close_abruptly();
  // The closed connection may be noticed late, so refresh is repeated for up to 5000 rounds of
  // about 1 ms.
  for (int i = 0; i < 5000 && web->has_current(); i++)
  {
    d->refresh();
    usleep(1000);
  }
  EXPECT_FALSE(web->has_current());
  d->refresh();
  EXPECT_FALSE(d->frame_reached_a_viewer);
}
