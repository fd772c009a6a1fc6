/*
 * Checks drawing and measuring SVG pictures, and the circles and triangles that follow the same
 * sizing rules. Pictures come from test data files, a temporary file or strings in the code, are
 * drawn on an in-memory panel, and the painted box, single pixels and printed messages are
 * compared. The failures fall into two groups: a missing file or a picture without a usable size
 * prints a message and the program goes on, whereas an unreadable document given as data ends it
 * with status 20.
 */
#include "toolkit/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/toolkit/abort_message.h"
#include "tests/toolkit/checked_panel.h"

namespace {

// Must stay above solid, which is built from it: globals of one source file are initialised in the
// order of their definitions.
const std::string data_dir = QEV_TOOLKIT_TEST_DATA;
const std::string solid = data_dir + "/solid_200x100.svg";
constexpr color WHITE = 0xFFFF;
constexpr color BLUE = 0x001F;

struct size_case
{
  // A width or height of 0 means that the side is not given and has to be worked out from the
  // picture and the panel.
  int x, y, w, h;          // arguments
  int bx0, by0, bx1, by1;  // painted box on the 400 x 400 panel
};

// A white 200 x 100 picture on a 400 x 400 panel.
TEST(SvgSizeRules, FitStretchAndOneGivenSide)
{
  // In the first case the scale is 400 / 200 = 2, so the picture becomes 400 x 200 and starts at
  // row (400 - 200) / 2 = 100. In the third the height stays at 200 although the width is given as
  // 100. In the fourth the missing width is taken at the panel's full height, 400 * 200 / 100 =
  // 800. In the last, column -50 + 100 - 1 = 49 is the right edge.
  const size_case cases[] = {
      {0, 0, 0, 0, 0, 100, 399, 299},      // fits the width, centred vertically
      {30, 40, 100, 50, 30, 40, 129, 89},  // stretched exactly
      {10, 0, 100, 0, 10, 100, 109, 299},  // height at the panel's full width
      {0, 0, 0, 100, 0, 0, 399, 99},       // width 800 centred: x -200, clipped
      {-50, -20, 100, 50, 0, 0, 49, 29},   // partly outside: clipped
  };
  for (const size_case& k : cases)
  {
    checked_panel p(400, 400);
    EXPECT_TRUE(p.draw_svg_file(solid.c_str(), k.x, k.y, k.w, k.h));
    painted_box b = find_painted(p, 0);
    EXPECT_EQ(b.x0, k.bx0) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    EXPECT_EQ(b.y0, k.by0) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    EXPECT_EQ(b.x1, k.bx1) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    EXPECT_EQ(b.y1, k.by1) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    // Each pixel of the box must be pure white, so neither holes nor blended edges are accepted.
    EXPECT_EQ(p.count(WHITE), (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1));
    EXPECT_EQ(p.stray_writes, 0);
  }
  // Taller panel than the picture's aspect: fits the height, centred across.
  checked_panel wide(600, 100);
  // The height limits the scale to 100 / 100 = 1, so the picture is 200 wide and starts at (600 -
  // 200) / 2 = 200.
  wide.draw_svg_file(solid.c_str(), 0, 0, 0, 0);
  painted_box b = find_painted(wide, 0);
  EXPECT_EQ(b.x0, 200);
  EXPECT_EQ(b.x1, 399);
  EXPECT_EQ(b.y0, 0);
  EXPECT_EQ(b.y1, 99);
}

TEST(SvgDimensions, RoundsEachSideUp)
{
  checked_panel p(1, 1);
  int w = 0, h = 0;
  EXPECT_TRUE(p.svg_dimensions((data_dir + "/fractional_size.svg").c_str(), &w, &h));
  EXPECT_EQ(w, 11);
  EXPECT_EQ(h, 4);
  EXPECT_TRUE(global_svg_dimensions(solid.c_str(), &w, &h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
}

TEST(SvgFile, MissingFileReturnsFalseWithItsMessageAndTheProgramGoesOn)
{
  checked_panel p(50, 50, BLUE);
  int w = 7, h = 8;
  // The messages go to standard output, so it is captured around the calls; their order in the
  // text is the order of the calls.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(p.draw_svg_file("/nonexistent/picture.svg", 0, 0, 0, 0));
  EXPECT_FALSE(p.svg_dimensions("/nonexistent/picture.svg", &w, &h));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Couldn't create RSVG handle in global_draw_svg() from file.\n"
            "Couldn't create RSVG handle in global_svg_dimensions() from file.\n");
  EXPECT_EQ(p.count(BLUE), 2500);
}

// Without width and height the fitting rules would divide by zero.
TEST(SvgFile, PictureWithoutIntrinsicSizeDrawsNothingAndHasNoDimensions)
{
  checked_panel p(50, 50, BLUE);
  const std::string no_size = data_dir + "/no_size.svg";
  // Starting values that differ from the expected ones, so the zeros checked below prove that
  // svg_dimensions writes both sides even when it returns false.
  int w = 7, h = 8;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(p.draw_svg_file(no_size.c_str(), 0, 0, 0, 0));
  EXPECT_FALSE(p.svg_dimensions(no_size.c_str(), &w, &h));
  const char* doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>";
  // This call returns nothing, so its message and the untouched panel are the only signs of the
  // failure.
  p.draw_svg_data(doc, static_cast<int>(strlen(doc)), 0, 0, 0, 0);  // the program goes on
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Couldn't get the size of the SVG picture in global_draw_svg() from file.\n"
            "Couldn't get the size of the SVG picture in global_svg_dimensions().\n"
            "Couldn't get the size of the SVG picture in global_draw_svg() from data.\n");
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(p.count(BLUE), 2500);
}

// A side too large for an int cannot be converted to pixels; such a picture counts as one
// without a size.
TEST(SvgFile, PictureLargerThanAnIntHasNoSize)
{
  const char* doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e12\" height=\"10\">"
      "<rect width=\"9\" height=\"9\"/></svg>";
  // svg_dimensions takes a path, so the document has to be written to a file first; draw_svg_data
  // below uses the same text directly.
  std::string file = testing::TempDir() + "/huge_size.svg";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(doc, f);
  fclose(f);
  checked_panel p(50, 50, BLUE);
  int w = 7, h = 8;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(p.svg_dimensions(file.c_str(), &w, &h));
  EXPECT_FALSE(p.draw_svg_file(file.c_str(), 0, 0, 0, 0));
  p.draw_svg_data(doc, static_cast<int>(strlen(doc)), 0, 0, 0, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Couldn't get the size of the SVG picture in global_svg_dimensions().\n"
            "Couldn't get the size of the SVG picture in global_draw_svg() from file.\n"
            "Couldn't get the size of the SVG picture in global_draw_svg() from data.\n");
  // Only the side that doesn't fit in an int is reported as 0; the height of 10 is still filled
  // in, although the call returns false.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(p.count(BLUE), 2500);
  remove(file.c_str());
}

TEST(SvgData, BrokenDocumentEndsTheProgramWithStatus20)
{
  checked_panel p(50, 50);
  // The text ends in the middle of a tag, so it can't be parsed at all, unlike the readable
  // pictures without a size above.
  const char* broken = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect";
  EXPECT_EXIT_WITH_MESSAGE(p.draw_svg_data(broken, static_cast<int>(strlen(broken)), 0, 0, 0, 0),
                           20, "Couldn't create RSVG handle in global_draw_svg\\(\\) from data\\.");
}

TEST(SvgComposite, TransparentLeavesThePanelAndPartialAlphaUsesPremultipliedChannels)
{
  checked_panel p(50, 50, BLUE);
  // Drawing a fully transparent picture still counts as success.
  EXPECT_TRUE(p.draw_svg_file((data_dir + "/transparent.svg").c_str(), 0, 0, 50, 50));
  EXPECT_EQ(p.count(BLUE), 2500);

  // Red at half opacity over white: cairo stores (128, 128, 0, 0); red 128 >> 3 = 16,
  // coverage 128/255 -> t = 0.7085: red 16t + 31(1-t), green 63(1-t), blue 31(1-t).
  checked_panel q(10, 10, WHITE);
  const char* half_red =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
      "<rect width=\"10\" height=\"10\" fill=\"#ff0000\" fill-opacity=\"0.5\"/></svg>";
  q.draw_svg_data(half_red, static_cast<int>(strlen(half_red)), 0, 0, 10, 10);
  // Builds the stored pixel by hand: alpha in the top byte, red in the next. Shifting right by 19
  // skips the 16 lower bits and 3 more, which leaves the upper five bits of red.
  uint32_t premultiplied = (128u << 24) | (128u << 16);
  color layer = make_color((premultiplied >> 19) & 31, 0, 0);
  EXPECT_EQ(q.at(5, 5), blend_color(layer, WHITE, 128 / 255.0f));
  // The formulas above give red 11.3 + 9.0 = 20.4, green 18.4 and blue 9.0, each cut to a whole
  // number.
  EXPECT_EQ(q.at(5, 5), make_color(20, 18, 9));
}

TEST(SvgShapes, DiscCoversItsSquareExceptTheAntialiasedCorners)
{
  checked_panel p(20, 20);
  p.draw_circle(WHITE, 4.0f, 4.0f, 4.0f);
  painted_box b = find_painted(p, 0);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, 0);
  EXPECT_EQ(b.x1, 7);
  EXPECT_EQ(b.y1, 7);
  // The outer corner of this inner block, (2, 2), is 2.83 from the centre (4, 4), within the
  // radius of 4, so its pixels are fully covered. The corner pixels tested below are at least 4.24
  // away.
  for (int y = 2; y < 6; y++)
    for (int x = 2; x < 6; x++)
      EXPECT_EQ(p.at(x, y), WHITE) << x << "," << y;
  for (point corner : {point{0, 0}, point{7, 0}, point{0, 7}, point{7, 7}})
    EXPECT_NE(p.at(corner.x, corner.y), WHITE);
}

TEST(SvgShapes, TriangleFillsItsBoundingBoxDiagonalHalf)
{
  checked_panel p(40, 40);
  p.draw_triangle(BLUE, 10, 10, 30, 10, 10, 30);
  painted_box b = find_painted(p, 0);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.y0, 10);
  // The tips at x = 30 and y = 30 cover very little of their last pixels, so only an upper limit
  // is tested here.
  EXPECT_LE(b.x1, 29);
  EXPECT_LE(b.y1, 29);
  // The slanted side runs along x + y = 40: this point has the sum 24 and lies inside, the next
  // has 54 and lies outside.
  EXPECT_EQ(p.at(12, 12), BLUE);
  EXPECT_EQ(p.at(27, 27), 0);
}

// Degenerate shapes give zero sizes, which would mean "fit the whole panel".
TEST(SvgShapes, ZeroSizedShapesDrawNothing)
{
  checked_panel p(40, 40);
  p.draw_circle(WHITE, 20, 20, 0.0f);
  // The diameter of 0.8 is less than one pixel.
  p.draw_circle(WHITE, 20, 20, 0.4f);
  p.draw_circle(WHITE, 20, 20, -3.0f);
  p.draw_triangle(WHITE, 5, 5, 5, 30, 5.5f, 12);  // zero width
  p.draw_triangle(WHITE, 5, 5, 30, 5, 12, 5);     // zero height
  p.draw_triangle(WHITE, 5, 5, NAN, 30, 12, 20);  // would make an unreadable document
  p.draw_circle(WHITE, INFINITY, 20, 3);
  EXPECT_EQ(p.count_not(0), 0);
}

}  // namespace
