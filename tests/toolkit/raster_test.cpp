/*
 * Checks the pixel-level drawing routines of a panel: blending, filled rectangles, straight and
 * slanted lines and rounded rectangles. Each test draws on a small in-memory panel and then reads
 * single pixels, counts a colour or takes the box of painted pixels. Two line routines are
 * covered: one mixes with what is on the panel, the other is given its background colour and takes
 * its pixels from precomputed tables. Those tables are global and outlive a panel, so the test
 * that counts their builds resets them first.
 */
#include "toolkit/raster.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/toolkit/abort_message.h"
#include "tests/toolkit/checked_panel.h"

namespace {

constexpr color WHITE = 0xFFFF;
constexpr color RED = 0xF800;
constexpr color BLUE = 0x001F;

struct blend_case
{
  color c, o;
  float coverage;
  color expected;
};

TEST(Blend, MixesEachChannelWithTheSquareRootOfTheCoverage)
{
  // For red over blue at coverage 0.5, t = 0.7071: red is 31 * 0.7071 = 21.9, cut to 21, and blue
  // is 31 * 0.2929 = 9.08, cut to 9. Fractions are dropped, not rounded.
  const blend_case cases[] = {
      {WHITE, 0, 0.25f, make_color(15, 31, 15)},  // t = 0.5, truncated
      {RED, BLUE, 0.5f, make_color(21, 0, 9)},    // t = 0.7071
      {WHITE, 0x1234, 0.0f, 0x1234},
      {WHITE, 0x1234, 1.0f, WHITE},
      {0x07E0, 0, 0.81f, make_color(0, 56, 0)},  // 63 * 0.9 = 56.7
      {WHITE, 0, -0.5f, 0},                      // out of range stays defined
      {WHITE, 0, 2.0f, WHITE},
  };
  for (const blend_case& k : cases)
    EXPECT_EQ(blend_color(k.c, k.o, k.coverage), k.expected) << k.c << " over " << k.o;

  checked_panel p(4, 4, BLUE);
  p.blend_pixel({1, 1}, RED, 0.5f);
  p.blend_pixel({4, 1}, RED, 0.5f);  // outside: nothing
  EXPECT_EQ(p.at(1, 1), make_color(21, 0, 9));
  EXPECT_EQ(p.count(BLUE), 15);
}

TEST(FillRectangle, ClampsEachCornerAndAcceptsEitherOrder)
{
  struct fill_case
  {
    point a, b;
    int x0, y0, x1, y1;
  };
  // Corners are inclusive and each coordinate is clamped by itself, so a rectangle lying wholly
  // outside still paints the nearest edge. The second case clamps x -5 and -1 both to 0 and y -5
  // to 0, which leaves one column of four pixels.
  const fill_case cases[] = {
      {{5, 5}, {2, 9}, 2, 5, 5, 9},
      {{-5, -5}, {-1, 3}, 0, 0, 0, 3},       // left of the panel: column 0
      {{12, 30}, {40, 31}, 12, 19, 19, 19},  // below: the last row
      {{0, 0}, {20, 20}, 0, 0, 19, 19},      // clear's far corner
      {{7, 7}, {7, 7}, 7, 7, 7, 7},
  };
  for (const fill_case& k : cases)
  {
    checked_panel p(20, 20);
    p.fill_rectangle(RED, k.a, k.b);
    painted_box b = find_painted(p, 0);
    EXPECT_EQ(b.x0, k.x0);
    EXPECT_EQ(b.y0, k.y0);
    EXPECT_EQ(b.x1, k.x1);
    EXPECT_EQ(b.y1, k.y1);
    // The count must equal the area of the box, which proves that the box has no holes.
    EXPECT_EQ(p.count(RED), (k.x1 - k.x0 + 1) * (k.y1 - k.y0 + 1));
  }
  checked_panel p(7, 5);
  p.clear(BLUE);
  EXPECT_EQ(p.count(BLUE), 35);
}

TEST(StraightLines, IncludeBothEndsAndClip)
{
  checked_panel p(10, 10);
  p.draw_line_horizontal({5, 7}, {5, 7}, RED);
  EXPECT_EQ(p.count(RED), 1);
  EXPECT_EQ(p.at(5, 7), RED);

  p.clear(0);
  // The ends come in reverse order and one lies outside, so this needs both the swap and the
  // clipping.
  p.draw_line_horizontal({8, 2}, {-3, 2}, RED);
  EXPECT_EQ(p.count(RED), 9);  // x 0 … 8
  p.draw_line_vertical({4, 20}, {4, 6}, BLUE);
  EXPECT_EQ(p.count(BLUE), 4);  // y 6 … 9
  // Unlike fill_rectangle, a straight line outside the panel is dropped and not moved to the edge.
  p.draw_line_horizontal({-5, -1}, {20, -1}, WHITE);
  p.draw_line_vertical({10, 0}, {10, 9}, WHITE);
  p.draw_line_horizontal({-9, 12}, {-9, 12}, WHITE);  // single point outside
  EXPECT_EQ(p.count(WHITE), 0);
}

TEST(StraightLines, SlantedRequestsAbortWithTheirMessage)
{
  checked_panel p(10, 10);
  EXPECT_ABORT_WITH_MESSAGE(p.draw_line_horizontal({5, 7}, {9, 8}, RED),
                            "Error: in draw_line_horizontal: line is not horizontal!");
  EXPECT_ABORT_WITH_MESSAGE(p.draw_line_vertical({5, 7}, {6, 9}, RED),
                            "Error: in draw_line_vertical: line is not vertical!");
}

TEST(DrawLine, RunsInOneColumnOrRowAreSolid)
{
  checked_panel p(20, 20);
  // Both x values lie in column 2, so no blending takes place, and y 3.5 to 10.2 touches rows 3 to
  // 10, which makes 8 pixels.
  p.draw_line(RED, 2.5f, 3.5f, 2.9f, 10.2f);
  EXPECT_EQ(p.count(RED), 8);
  painted_box b = find_painted(p, 0);
  EXPECT_EQ(b.x0, 2);
  EXPECT_EQ(b.x1, 2);
  EXPECT_EQ(b.y0, 3);
  EXPECT_EQ(b.y1, 10);

  p.clear(0);
  p.draw_line(RED, 25.0f, 4.2f, -3.0f, 4.9f);  // row 4, clamped to the panel
  EXPECT_EQ(p.count(RED), 20);
  p.draw_line(BLUE, 6.1f, 6.2f, 6.8f, 6.9f);  // one pixel, set unblended
  EXPECT_EQ(p.at(6, 6), BLUE);
}

TEST(DrawLine, ShallowLineSplitsCoverageBetweenTwoRows)
{
  checked_panel p(20, 20);
  p.draw_line(WHITE, 0.0f, 0.0f, 10.0f, 5.0f);
  // Column 3: y = 1.5, rows 1 and 2 each with coverage 0.5.
  color half = blend_color(WHITE, 0, 0.5f);
  EXPECT_EQ(p.at(3, 1), half);
  EXPECT_EQ(p.at(3, 2), half);
  EXPECT_EQ(p.at(3, 0), 0);
  EXPECT_EQ(p.at(3, 3), 0);
  EXPECT_EQ(p.at(4, 2), WHITE);  // y = 2.0 exactly
  // Column 11 lies just past the end at x = 10.
  EXPECT_EQ(p.at(11, 5), 0);
  // Steep: the same with the axes exchanged.
  checked_panel q(20, 20);
  q.draw_line(WHITE, 0.0f, 0.0f, 5.0f, 10.0f);
  EXPECT_EQ(q.at(1, 3), half);
  EXPECT_EQ(q.at(2, 3), half);
}

TEST(DrawLine, LinesOutsideOrCollapsedByClippingDrawNothing)
{
  checked_panel p(20, 20);
  p.draw_line(RED, -10.0f, -10.0f, -5.0f, 20.0f);
  // This line does span the panel's columns, but its y stays above 26 there while the last row is
  // 19, so clipping in x alone would not reject it.
  p.draw_line(RED, -10.0f, 30.0f, 30.0f, 25.0f);
  p.draw_line(RED, 30.0f, -5.0f, 40.0f, 50.0f);
  EXPECT_EQ(p.count_not(0), 0);
}

TEST(DrawLineOver, SteppingUsesTheSixteenLevelTables)
{
  checked_panel p(20, 20);
  // Brings the build counter back to 0, whatever an earlier drawing in the same process left in
  // the tables.
  line_over_tables = {};
  p.draw_line_over(WHITE, 0, 1.0f, 2.0f, 11.0f, 4.0f);
  ASSERT_EQ(line_over_tables.builds, 1u);
  for (int i = 0; i < 16; i++)
  {
    // Level i is the distance below the nearer row in sixteenths. Level 0 gives that row full
    // coverage and the next row none; at level 8 both get 0.5.
    EXPECT_EQ(line_over_tables.near_pixel[i], blend_color(WHITE, 0, 1.0f - i / 16.0f));
    EXPECT_EQ(line_over_tables.far_pixel[i], blend_color(WHITE, 0, i / 16.0f));
  }
  // dY = 0.2 per column: column 1 on row 2 exactly, column 6 at 2.99998.
  EXPECT_EQ(p.at(1, 2), WHITE);
  EXPECT_EQ(p.at(1, 3), 0);
  // Adding 0.2 five times in float ends just short of 3, so row 2 is still the near row and the
  // fraction falls in level 15. Row 2 gets coverage 1/16 and row 3 gets 15/16.
  EXPECT_EQ(p.at(6, 2), line_over_tables.near_pixel[15]);
  EXPECT_EQ(p.at(6, 3), line_over_tables.far_pixel[15]);
  EXPECT_NE(p.at(11, 3) | p.at(11, 4), 0);  // the end column is drawn
  EXPECT_EQ(p.at(12, 4) | p.at(12, 5) | p.at(0, 2), 0);

  // The slope differs from the first line, which doesn't matter: the tables depend on the two
  // colours alone, and changing either one forces a new build.
  p.draw_line_over(WHITE, 0, 3.0f, 9.0f, 15.0f, 12.0f);
  EXPECT_EQ(line_over_tables.builds, 1u);  // same pair: tables kept
  p.draw_line_over(RED, 0, 3.0f, 9.0f, 15.0f, 12.0f);
  EXPECT_EQ(line_over_tables.builds, 2u);
  p.draw_line_over(RED, BLUE, 3.0f, 9.0f, 15.0f, 12.0f);
  EXPECT_EQ(line_over_tables.builds, 3u);
}

TEST(DrawLineOver, AxisRunsAreSolidStraightLines)
{
  checked_panel p(20, 20);
  p.draw_line_over(RED, 0, 3.2f, 1.0f, 3.7f, 15.0f);
  EXPECT_EQ(p.count(RED), 15);
  p.draw_line_over(BLUE, 0, -4.0f, 18.5f, 30.0f, 18.9f);
  EXPECT_EQ(p.count(BLUE), 20);
}

// Lines at many angles that start or end far outside: neither line routine
// may touch a pixel outside the panel, and lines crossing it must show.
TEST(Lines, ManyAnglesThroughAndAroundThePanelStayInside)
{
  checked_panel p(31, 17);
  int drawn = 0;
  for (int angle = 0; angle < 360; angle += 7)
  {
    float a = angle * 3.14159265f / 180.0f;
    // With reach 5 both ends lie inside the panel. With reach 40 both lie outside, since the
    // corners are less than 18 pixels from the centre.
    for (float reach : {5.0f, 40.0f})
    {
      float cx = 15.3f, cy = 8.6f;
      float x0 = cx - reach * cosf(a), y0 = cy - reach * sinf(a);
      float x1 = cx + reach * cosf(a), y1 = cy + reach * sinf(a);
      p.clear(0);
      p.draw_line(WHITE, x0, y0, x1, y1);
      drawn += p.count_not(0) > 0;
      p.clear(0);
      p.draw_line_over(WHITE, 0, x0, y0, x1, y1);
      drawn += p.count_not(0) > 0;
      // Not counted in drawn; this call matters only for the stray_writes check below.
      p.draw_line_over(WHITE, 0, x0 + 50, y0, x1 + 50, y1);  // entirely to the right
    }
  }
  EXPECT_EQ(p.stray_writes, 0);
  // Angles 0, 7, ... 357 are 52 values, each with two reaches and two line routines, so each
  // counted drawing must have left a pixel.
  EXPECT_EQ(drawn, 4 * 52);
}

TEST(RoundedRectangle, LeavesTheFourCornersUntouched)
{
  checked_panel p(100, 40);
  p.fill_rounded_rectangle(RED, 0, 0, 100, 40, 8);
  EXPECT_EQ(p.at(0, 0), 0);
  EXPECT_EQ(p.at(99, 0), 0);
  EXPECT_EQ(p.at(0, 39), 0);
  EXPECT_EQ(p.at(99, 39), 0);
  EXPECT_EQ(p.at(50, 0), RED);
  EXPECT_EQ(p.at(0, 20), RED);
  EXPECT_EQ(p.at(99, 20), RED);
  EXPECT_EQ(p.at(50, 39), RED);
  // The arc's centre is (8, 8). The middle of this pixel is about 4.9 away from it, inside the
  // radius of 8, while the middle of pixel (0, 0) is about 10.6 away.
  EXPECT_EQ(p.at(4, 4), RED);
  EXPECT_EQ(p.stray_writes, 0);
}

}  // namespace
