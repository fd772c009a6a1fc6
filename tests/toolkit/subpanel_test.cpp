/*
 * Checks a panel that draws on a region of another panel. The fixture places a 20 x 20 subpanel at
 * (100, 50) of a recording parent, whose log and pixel buffer show what arrives there. Drawing
 * calls are passed on with the offset added to their coordinates, while colours, sizes and flags
 * stay unchanged; single pixels are checked against the subpanel's own bounds.
 */
#include "toolkit/subpanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/abort_message.h"
#include "tests/toolkit/recording_panel.h"

namespace {

class SubpanelTest : public ::testing::Test
{
 protected:
  // Must be declared before sub, which takes its address: members are built in this order and
  // destroyed in reverse.
  recording_panel parent{200, 120};
  subpanel sub{&parent, 100, 50, 20, 20};
};

TEST_F(SubpanelTest, PassesEveryOperationOnWithItsOffset)
{
  color colors[MAX_COLORS] = {5};
  int w = 0, h = 0;
  sub.fill_rectangle(1, {0, 0}, {30, 30});  // not clamped to the subpanel
  sub.draw_line_over(2, 3, 0.5f, 1.5f, 10.25f, 4.0f);
  sub.draw_line(2, 0.5f, 1.5f, 10.25f, 4.0f);
  sub.draw_line_vertical({1, 2}, {1, 9}, 4);
  sub.draw_line_horizontal({1, 2}, {9, 2}, 4);
  sub.draw_circle(6, 3.5f, 4.5f, 2.5f);
  sub.draw_triangle(7, 0, 0, 1, 2, 3, 4);
  sub.draw_text("Hi", 8, 5, 6, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  sub.draw_multicolored_text("Hi", colors, 5, 6, 0x200);
  EXPECT_EQ(sub.text_width("Hi"), 42);
  sub.set_font_size(30);
  EXPECT_EQ(sub.text_height("x"), 30);
  sub.draw_svg_data("<svg/>", 6, 1, 2, 0, 0);
  EXPECT_TRUE(sub.draw_svg_file("a.svg", 1, 2, 3, 4));
  EXPECT_TRUE(sub.svg_dimensions("a.svg", &w, &h));
  EXPECT_EQ(w * 10 + h, 34);

  std::vector<std::string> expected = {
      "fill_rectangle 1 100,50 130,80",
      "draw_line_over 2 3 100.5,51.5 110.25,54",
      "draw_line 2 100.5,51.5 110.25,54",
      "draw_line_vertical 101,52 101,59 4",
      "draw_line_horizontal 101,52 109,52 4",
      "draw_circle 6 103.5,54.5 2.5",
      "draw_triangle 7 100,50 101,52 103,54",
      "draw_text Hi 8 105,56 17",
      "draw_multicolored_text Hi 5 105,56 512",
      "text_width Hi",
      "set_font_size 30",
      "text_height x",
      "draw_svg_data <svg/> 101,52 0x0",
      "draw_svg_file a.svg 101,52 3x4",
      "svg_dimensions a.svg",
  };
  // Comparing the whole log also catches calls that are doubled, missing or out of order.
  EXPECT_EQ(parent.log, expected);
}

TEST_F(SubpanelTest, BaseOperationsWorkInItsOwnCoordinates)
{
  sub.set_pixel({0, 0}, 7);
  sub.set_pixel_clipped({19, 19}, 8);
  sub.set_pixel_clipped({20, 0}, 9);  // outside the subpanel: dropped
  // Truncation would turn -0.5 into 0 and paint a pixel that belongs to the subpanel; floor keeps
  // it outside.
  sub.set_pixel_at(10, -0.5f, 3.2f);  // floor gives -1: dropped
  sub.set_pixel_at(11, 2.9f, 3.2f);
  EXPECT_EQ(parent.get_pixel({100, 50}), 7);
  EXPECT_EQ(parent.get_pixel({119, 69}), 8);
  EXPECT_EQ(parent.get_pixel({120, 50}), 0);
  EXPECT_EQ(parent.get_pixel({99, 53}), 0);
  EXPECT_EQ(sub.get_pixel({2, 3}), 11);
  EXPECT_EQ(sub.get_pixel_clipped({-1, 0}), 0);
  EXPECT_EQ(sub.get_pixel_clipped({20, 0}), 0);

  sub.blend_pixel({2, 3}, 0xFFFF, 1.0f);
  EXPECT_EQ(sub.get_pixel({2, 3}), 0xFFFF);

  sub.clear(3);
  // clear passes the size itself as the far corner, one past the last pixel, and it is forwarded
  // without clamping: 100 + 20 = 120 and 50 + 20 = 70.
  EXPECT_EQ(parent.log.back(), "fill_rectangle 3 100,50 120,70");
}

TEST_F(SubpanelTest, RawSetPixelOutsideAborts)
{
  // Point (25, 0) would be (125, 50) on the parent and thus valid there, so the bounds that count
  // are the subpanel's own. The empty pattern accepts whatever message is printed.
  EXPECT_DEATH(sub.set_pixel({25, 0}, 1), "");
  EXPECT_DEATH(sub.set_pixel({0, -1}, 1), "");
}

TEST(Panel, DrawPanelCopiesEveryPixelClipped)
{
  recording_panel src(3, 2), dst(4, 4);
  for (int i = 0; i < 6; i++)
    src.pixels[i] = static_cast<color>(i + 1);
  // Source column 2 would fall on x = 4 and source row 1 on y = 4, both outside the 4 x 4 target,
  // so just the values 1 and 2 arrive.
  dst.draw_panel(&src, 2, 3);  // only the first row and two columns land
  EXPECT_EQ(dst.get_pixel({2, 3}), 1);
  EXPECT_EQ(dst.get_pixel({3, 3}), 2);
  int written = 0;
  for (color c : dst.pixels)
    written += c != 0;
  EXPECT_EQ(written, 2);
}

}  // namespace
