#include "documents/document_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/app/temp_dir.h"
#include "tests/toolkit/widgets/widget_test_display.h"

// librsvg's fontconfig caches live as long as the process.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\nleak:libpango\n";
}

namespace {

constexpr color RED = 0xF800;
constexpr color GREEN = 0x07E0;
constexpr color BLUE = 0x001F;
const char* const PAGE_FILLS[] = {"#ff0000", "#00ff00", "#0000ff"};

// A page of one colour, 400 x 300.
std::string page_svg(int k)
{
  char text[400];
  snprintf(text, sizeof text,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
           "<rect width=\"400\" height=\"300\" fill=\"%s\"/></svg>",
           PAGE_FILLS[(k - 1) % 3]);
  return text;
}

int count_color(widget_test_display& screen, color c)
{
  int n = 0;
  for (int y = 0; y < screen.height; y++)
    for (int x = 0; x < screen.width; x++)
      n += screen.pixel(x, y) == c;
  return n;
}

event touch(int type, int x0, int y0, int fingers = 1, int x1 = 0, int y1 = 0, int value = 0)
{
  event e{};
  e.type = type;
  e.touch_count = fingers;
  e.position[0] = {x0, y0};
  e.position[1] = {x1, y1};
  e.value = value;
  return e;
}

event mouse(int type, int buttons, int x, int y, int value = 0)
{
  event e{};
  e.type = type;
  e.is_mouse = true;
  e.buttons = (uint8_t)buttons;
  e.position[0] = {x, y};
  e.value = value;
  return e;
}

// A 1000 x 600 screen showing the document "manual" of a folder of the test's own. The screen's
// layout gives the window 980 x 580 at (10, 10); the window's middle is (490, 290) in its own
// coordinates, (500, 300) on the screen.
class document_fixture : public ::testing::Test
{
 protected:
  temp_dir top;
  widget_test_display screen{1000, 600};
  document_window* viewer = nullptr;

  void make_pages(std::initializer_list<int> pages)
  {
    mkdir((top.path + "/manual").c_str(), 0755);
    for (int k : pages)
    {
      char name[100];
      snprintf(name, sizeof name, "manual/manual_%03d.svg", k);
      top.write(name, page_svg(k));
    }
  }

  void open(const char* name = "manual")
  {
    viewer = new document_window(top.path.c_str(), name);
    screen.add(viewer);
    screen.frame();
  }

  bool send(event e) { return screen.handle_event(&e); }
  void frames(int n)
  {
    for (int k = 0; k < n; k++)
      screen.frame();
  }
};

TEST_F(document_fixture, pages_are_counted_up_to_the_first_gap_and_rendered_as_a_white_framed_sheet)
{
  make_pages({1, 2, 4});
  open();
  EXPECT_EQ(viewer->page_count, 2);
  EXPECT_TRUE(viewer->pages_known);
  ASSERT_EQ(viewer->width, 980);
  ASSERT_EQ(viewer->height, 580);
  // 400 x 300 fits the height: 773 x 580, centred, from x = 104 in the window.
  EXPECT_EQ(viewer->drawn_width, 773);
  EXPECT_EQ(viewer->drawn_height, 580);
  EXPECT_EQ(screen.pixel(500, 300), RED);
  EXPECT_EQ(screen.pixel(120, 300), RED);
  EXPECT_EQ(screen.pixel(90, 300), 0);
  // The 10-pixel margin is the background's, also where the page reaches.
  EXPECT_EQ(screen.pixel(500, 5), 0);
}

TEST_F(document_fixture, missing_documents_and_pages_are_reported_in_red)
{
  struct
  {
    const char* what;
    bool folder;
  } cases[] = {{"no folder", false}, {"empty folder", true}};
  for (auto& c : cases)
  {
    widget_test_display fresh{1000, 600};
    if (c.folder)
      mkdir((top.path + "/empty").c_str(), 0755);
    auto* v = new document_window(top.path.c_str(), c.folder ? "empty" : "absent");
    fresh.add(v);
    fresh.frame();
    EXPECT_FALSE(v->pages_known) << c.what;
    EXPECT_GT(count_color(fresh, RED), 100) << c.what;
  }

  // A page that is not a picture: its own message, in red too.
  make_pages({1});
  top.write("manual/manual_001.svg", "not svg");
  testing::internal::CaptureStdout();
  open();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(viewer->pages_known);
  EXPECT_EQ(viewer->svg_width, 0);
  EXPECT_GT(count_color(screen, RED), 100);
  EXPECT_NE(out.find("Couldn't create RSVG handle"), std::string::npos) << out;
}

TEST_F(document_fixture, taps_turn_pages_within_the_document_and_render_at_the_release)
{
  make_pages({1, 2, 3});
  open();
  struct
  {
    int x;
    int page;
  } taps[] = {{200, 1}, {800, 2}, {800, 3}, {800, 3}, {500, 2}, {100, 1}};
  for (auto& t : taps)
  {
    int beeps = screen.touch_beeps;
    send(mouse(EVENT_PRESS, 1, t.x, 300));
    EXPECT_TRUE(viewer->show_page_number);
    send(mouse(EVENT_RELEASE, 1, t.x, 300));
    frames(1);
    EXPECT_EQ(viewer->page, t.page) << "tap at " << t.x;
    EXPECT_EQ(screen.touch_beeps, beeps + 1);
    EXPECT_FALSE(viewer->show_page_number);
    color expected[] = {RED, GREEN, BLUE};
    EXPECT_EQ(screen.pixel(500, 300), expected[t.page - 1]) << "tap at " << t.x;
  }
  EXPECT_TRUE(screen.capture_list.empty());
}

// A browser's tap may bring a drag that has not moved (or a pixel or two): still one page a tap,
// not a slide to the page under the finger.
TEST_F(document_fixture, a_touch_tap_with_a_still_drag_turns_one_page)
{
  make_pages({1});
  open();
  viewer->page_count = 10;
  viewer->set_geometry(0, 0, 390, 600);
  for (int expected : {2, 3})
  {
    send(touch(EVENT_PRESS, 300, 300));
    send(touch(EVENT_DRAG, 300, 300));
    send(touch(EVENT_DRAG, 302, 301));
    send(touch(EVENT_RELEASE, 302, 301));
    EXPECT_EQ(viewer->page, expected);
  }
}

TEST_F(document_fixture, dragging_along_the_width_scrubs_through_all_pages)
{
  // The middle eight tenths of the width span the 50 pages.
  make_pages({1});
  open();
  viewer->page_count = 50;
  viewer->set_geometry(0, 0, 1000, 600);
  send(touch(EVENT_PRESS, 600, 300));
  struct
  {
    int x;
    int page;
  } drags[] = {{100, 1}, {500, 26}, {950, 50}, {0, 1}, {999, 50}};
  for (auto& d : drags)
  {
    send(touch(EVENT_DRAG, d.x, 300));
    EXPECT_EQ(viewer->page, d.page) << "x " << d.x;
  }
  frames(1);
  // The page number shows while the finger is down.
  EXPECT_GT(count_color(screen, 10565), 1000);
}

TEST_F(document_fixture, two_fingers_zoom_by_their_distance_within_the_limits)
{
  make_pages({1});
  open();
  send(touch(EVENT_PRESS, 450, 300, 2, 550, 300));
  EXPECT_TRUE(viewer->adjusting);
  send(touch(EVENT_DRAG, 400, 300, 2, 600, 300));
  EXPECT_DOUBLE_EQ(viewer->zoom, 2.0);
  send(touch(EVENT_DRAG, 0, 300, 2, 1000, 300));
  EXPECT_DOUBLE_EQ(viewer->zoom, 4.0);
  send(touch(EVENT_DRAG, 490, 300, 2, 510, 300));
  EXPECT_DOUBLE_EQ(viewer->zoom, 0.5);
  frames(1);
  // While adjusting, the grid shows where the page will lie; the page waits for the release.
  EXPECT_GT(count_color(screen, GREEN), 200);
  int beeps = screen.touch_beeps;
  send(touch(EVENT_RELEASE, 400, 300, 2, 600, 300));
  frames(1);
  EXPECT_EQ(screen.touch_beeps, beeps + 1);
  EXPECT_FALSE(viewer->adjusting);
  EXPECT_DOUBLE_EQ(viewer->zoom, 2.0);
  EXPECT_EQ(viewer->drawn_width, 400 * 1160 / 300);

  // Two fingers on one spot do not make the zoom undefined.
  send(touch(EVENT_PRESS, 500, 300, 2, 500, 300));
  send(touch(EVENT_DRAG, 490, 300, 2, 510, 300));
  EXPECT_TRUE(std::isfinite(viewer->zoom));
  EXPECT_LE(viewer->zoom, 4.0);

  // Held on to the fifth repeat, the whole page returns.
  send(touch(EVENT_HOLD, 490, 300, 2, 510, 300, 5));
  EXPECT_DOUBLE_EQ(viewer->zoom, 1.0);
  EXPECT_EQ(viewer->center_x, 490);
  EXPECT_FALSE(viewer->adjusting);
}

TEST_F(document_fixture, the_wheel_zooms_about_the_pointer_and_renders_100_frames_after)
{
  make_pages({1});
  open();
  for (int k = 0; k < 4; k++)
    send(mouse(EVENT_WHEEL, 0, 300, 300, 1));
  EXPECT_NEAR(viewer->zoom, std::pow(1.1, 4), 1e-12);
  // The point under the pointer stays there.
  EXPECT_EQ(viewer->center_x, (int)(290 - (290 - 490) * std::pow(1.1, 4)));
  int beeps = screen.touch_beeps;
  frames(99);
  EXPECT_TRUE(viewer->adjusting);
  EXPECT_EQ(screen.touch_beeps, beeps);
  frames(2);
  EXPECT_FALSE(viewer->adjusting);
  EXPECT_EQ(screen.touch_beeps, beeps + 1);
  EXPECT_EQ(viewer->drawn_height, (int)(580 * std::pow(1.1, 4)));

  for (int k = 0; k < 40; k++)
    send(mouse(EVENT_WHEEL, 0, 300, 300, -1));
  EXPECT_DOUBLE_EQ(viewer->zoom, 0.5);
}

TEST_F(document_fixture, the_middle_button_pans_keeping_part_of_the_page_in_view)
{
  make_pages({1});
  open();
  send(mouse(EVENT_PRESS, 2, 500, 300));
  send(mouse(EVENT_DRAG, 2, 600, 350));
  EXPECT_EQ(viewer->center_x, 590);
  EXPECT_EQ(viewer->center_y, 340);
  // Far to the left: the page's right edge stops at a tenth of the width.
  send(mouse(EVENT_DRAG, 2, -5000, 300));
  EXPECT_EQ(viewer->center_x, 98 - 773 / 2);
  send(mouse(EVENT_RELEASE, 2, 600, 300));
  frames(1);
  EXPECT_EQ(screen.pixel(500, 300), RED);
  EXPECT_EQ(screen.pixel(50, 300), 0);  // the page moved right by 100 pixels

  send(mouse(EVENT_PRESS, 2, 500, 300));
  send(mouse(EVENT_HOLD, 2, 500, 300, 4));
  EXPECT_EQ(viewer->center_x, 590);
  send(mouse(EVENT_HOLD, 2, 500, 300, 5));
  EXPECT_EQ(viewer->center_x, 490);
  EXPECT_DOUBLE_EQ(viewer->zoom, 1.0);
}

TEST_F(document_fixture, other_buttons_are_rejected_and_crowded_touches_not_taken)
{
  make_pages({1, 2});
  open();
  int touch_beeps = screen.touch_beeps;
  EXPECT_TRUE(send(mouse(EVENT_PRESS, 4, 800, 300)));
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(screen.touch_beeps, touch_beeps);
  EXPECT_EQ(viewer->page, 1);
  for (int fingers : {0, 3, 4, 5})
    EXPECT_FALSE(
        viewer->handle_event(&*std::make_unique<event>(touch(EVENT_PRESS, 800, 300, fingers))))
        << fingers << " touches";
  EXPECT_EQ(viewer->page, 1);
}

}  // namespace
