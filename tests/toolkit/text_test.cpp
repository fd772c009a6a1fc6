/*
 * Checks measuring, placing, rotating and colouring text drawn with FreeType. One global font
 * object holds the current size, which all panels share and which persists from test to test, so a
 * test that depends on a size sets it first. Expected positions come from the glyph's own bitmap,
 * from the measured width, or from a second drawing that must match pixel for pixel. Text lying
 * partly or wholly outside the panel must be clipped.
 */
#include "toolkit/text_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/abort_message.h"
#include "tests/toolkit/checked_panel.h"

namespace {

constexpr color WHITE = 0xFFFF;
constexpr color RED = 0xF800;
constexpr color GREEN = 0x07E0;

// Box of the glyph bitmap of one character at the current size, relative to
// the pen on the baseline.
painted_box glyph_box(unsigned char ch)
{
  // The glyph slot is reused by the next load, so the numbers are copied out. bitmap_top counts
  // upwards from the baseline while panel rows count downwards, hence the minus sign. The casts to
  // int keep the subtraction of 1 signed for an empty bitmap such as a space.
  FT_Face face = global_text_font.face;
  EXPECT_EQ(FT_Load_Char(face, ch, FT_LOAD_RENDER), 0);
  painted_box b;
  b.x0 = face->glyph->bitmap_left;
  b.y0 = -face->glyph->bitmap_top;
  b.x1 = b.x0 + static_cast<int>(face->glyph->bitmap.width) - 1;
  b.y1 = b.y0 + static_cast<int>(face->glyph->bitmap.rows) - 1;
  return b;
}

TEST(TextMeasure, CountsAdvancesButNotColourBytes)
{
  global_text_font.set_size(16);
  EXPECT_EQ(global_text_font.measure(""), 0);
  EXPECT_EQ(global_text_font.measure("\x0a\x0b\x1f"), 0);
  int ab = global_text_font.measure("AB");
  EXPECT_GT(ab, 10);
  // The literal is split because a hex escape takes in all hex digits that follow; joined, the B
  // would become part of the escape.
  EXPECT_EQ(global_text_font.measure("A\x0b"
                                     "B"),
            ab);
  // Widths add up letter by letter, so no kerning between A and B is applied.
  EXPECT_EQ(global_text_font.measure("A"),
            global_text_font.measure("AB") - global_text_font.measure("B"));
  global_text_font.set_size(32);
  EXPECT_GT(global_text_font.measure("AB"), ab);
}

TEST(TextSize, SameSizeDoesNotCallFreeType)
{
  checked_panel p(4, 4);
  // Sets a known size first, since an earlier test may have left any other.
  p.set_font_size(21);
  unsigned calls = global_text_font.freetype_size_calls;
  p.set_font_size(21);
  EXPECT_EQ(global_text_font.freetype_size_calls, calls);
  EXPECT_EQ(p.text_height("anything"), 21);
  EXPECT_EQ(p.text_height(""), 21);
  p.set_font_size(22);
  EXPECT_EQ(global_text_font.freetype_size_calls, calls + 1);
}

struct baseline_case
{
  int size, flags, y, baseline;
};

// The baseline lies at y + v - (S/4 - 2), v by the y field of the flags.
TEST(TextPlacement, BaselineFollowsTheVerticalField)
{
  // For size 20 the last term is 20 / 4 - 2 = 3. Bottom has v = 0, top v = 20, giving 100 + 20 - 3
  // = 117, and centre v = 10, giving 107. For size 40 the term is 8, so bottom gives 92.
  const baseline_case cases[] = {
      {16, DRAW_TEXT_Y_BOTTOM, 100, 98},
      {20, DRAW_TEXT_Y_TOP, 100, 117},
      {20, DRAW_TEXT_Y_CENTER, 100, 107},
      {20, DRAW_TEXT_Y_MASK, 100, 107},  // 0x30 counts as centred
      {40, DRAW_TEXT_Y_BOTTOM, 100, 92},
  };
  for (const baseline_case& k : cases)
  {
    checked_panel p(200, 200);
    p.set_font_size(k.size);
    p.draw_text("H", WHITE, 50, k.y, k.flags);
    painted_box g = glyph_box('H');
    painted_box b = find_painted(p, 0);
    EXPECT_EQ(b.y1, k.baseline + g.y1) << "size " << k.size << " flags " << k.flags;
    EXPECT_EQ(b.y0, k.baseline + g.y0);
    EXPECT_EQ(b.x0, 50 + g.x0);
  }
}

// Draws the same text twice and expects identical pixels.
void expect_same_drawing(int flags_a, int x_a, int flags_b, int x_b, const char* text)
{
  checked_panel a(300, 60), b(300, 60);
  a.draw_text(text, WHITE, x_a, 40, flags_a);
  b.draw_text(text, WHITE, x_b, 40, flags_b);
  // Two empty panels would also be equal, so the text must have left some pixels.
  ASSERT_GT(a.count_not(0), 0);
  for (int i = 0; i < 300 * 60; i++)
    ASSERT_EQ(a.pixels[i], b.pixels[i]) << text << " at pixel " << i;
}

TEST(TextPlacement, CentredAndRightAlignedShiftByTheMeasuredWidth)
{
  global_text_font.set_size(18);
  std::string odd;
  // Looks for a text of odd width, where halving has to drop a remainder; the last match is kept.
  // Which text that is depends on the font.
  for (const char* t : {"Qev", "Qevx", "Qevxy", "Qevxyz"})
    if (global_text_font.measure(t) % 2)
      odd = t;
  ASSERT_FALSE(odd.empty());
  int W = global_text_font.measure(odd.c_str());
  // With W = 41, for example, the shift is 20 and the pen starts at 130; rounding the half up
  // would start it at 129.
  expect_same_drawing(DRAW_TEXT_X_CENTER, 150, DRAW_TEXT_X_LEFT, 150 - (W - 1) / 2, odd.c_str());
  expect_same_drawing(DRAW_TEXT_X_MASK, 150, DRAW_TEXT_X_LEFT, 150 - (W - 1) / 2, odd.c_str());
  expect_same_drawing(DRAW_TEXT_X_RIGHT, 150, DRAW_TEXT_X_LEFT, 150 - W, odd.c_str());
  // With both rotation bits set the text is drawn as if unrotated.
  expect_same_drawing(DRAW_TEXT_ROTATE_MASK, 150, DRAW_TEXT_ROTATE_0, 150, odd.c_str());
}

TEST(TextPlacement, CentredBothWaysInAButton)
{
  checked_panel p(200, 60);
  p.set_font_size(24);
  p.draw_text("OK", WHITE, 100, 30, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  painted_box b = find_painted(p, 0);
  // The tolerance is needed because the measured advances include the empty space beside the
  // letters, which the painted box leaves out.
  EXPECT_NEAR((b.x0 + b.x1) / 2.0, 100.0, 2.0);
  EXPECT_NEAR((b.y0 + b.y1) / 2.0, 30.0, 3.0);
}

// A rotated text is the unrotated one turned about the pen: offset (dx, dy)
// goes to (-dy, dx) turned right and to (dy, -dx) turned left.
TEST(TextPlacement, RotationsTurnTheHorizontalTextAboutThePen)
{
  global_text_font.set_size(20);
  const char* text = "Qev 2.7g";
  // The value 17 is DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER.
  for (int align : {DRAW_TEXT_X_LEFT | DRAW_TEXT_Y_BOTTOM, 17, DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_TOP})
  {
    checked_panel flat(300, 300), right(300, 300), left(300, 300);
    flat.draw_text(text, WHITE, 150, 150, align);
    right.draw_text(text, WHITE, 150, 150, align | DRAW_TEXT_ROTATE_90_RIGHT);
    left.draw_text(text, WHITE, 150, 150, align | DRAW_TEXT_ROTATE_90_LEFT);
    ASSERT_GT(flat.count_not(0), 50);
    for (int dy = -100; dy < 100; dy++)
      for (int dx = -140; dx < 140; dx++)
      {
        color c = flat.at(150 + dx, 150 + dy);
        // The pixel at offset (30, -5) of the flat text, for example, must appear at (155, 180)
        // when turned right and at (145, 120) when turned left. The panel is large enough for all
        // three points over the whole loop.
        ASSERT_EQ(right.at(150 - dy, 150 + dx), c) << dx << "," << dy << " align " << align;
        ASSERT_EQ(left.at(150 + dy, 150 - dx), c) << dx << "," << dy << " align " << align;
      }
  }
}

TEST(MulticoloredText, ColourBytesSwitchColoursAndTakeNoRoom)
{
  checked_panel p(100, 40);
  p.set_font_size(24);
  color colors[MAX_COLORS] = {RED, GREEN};
  // The text begins with entry 0 of the colours, red, and the byte 0x0b switches to entry 1,
  // green.
  p.draw_multicolored_text(
      "A\x0b"
      "B",
      colors, 10, 30, 0);
  int a_width = p.text_width("A");
  EXPECT_EQ(p.text_width("A\x0b"
                         "B"),
            p.text_width("AB"));
  int red = 0, green = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 100; x++)
    {
      color c = p.at(x, y);
      if (!c)
        continue;
      // Blending over the black background only darkens a colour, so a smoothed edge pixel still
      // has a single channel and shows which letter it belongs to.
      bool is_red = color_green(c) == 0 && color_blue(c) == 0;
      bool is_green = color_red(c) == 0 && color_blue(c) == 0;
      ASSERT_TRUE(is_red || is_green) << x << "," << y;
      if (is_red)
      {
        red++;
        // The B starts at 10 + a_width; one pixel on either side is allowed for glyphs that reach
        // past their advance.
        EXPECT_LT(x, 10 + a_width + 1);
      }
      else
      {
        green++;
        EXPECT_GE(x, 10 + a_width - 1);
      }
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(green, 20);
}

TEST(Text, HighBytesEmptyStringsAndEdgesDrawWithoutFault)
{
  checked_panel p(40, 30);
  p.set_font_size(30);
  p.draw_text("", WHITE, 5, 5, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  color colors[MAX_COLORS] = {WHITE};
  p.draw_multicolored_text("", colors, 5, 5, 0);
  EXPECT_EQ(p.count_not(0), 0);
  std::string high;
  for (int b = 128; b < 256; b++)
    high += static_cast<char>(b);
  // Bytes from 128 up are negative where char is signed, so using one as an index without
  // converting it to unsigned would reach outside a table. The flag sets cover each direction and
  // also fields with all bits set.
  for (int flags : {0, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER, DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_TOP,
                    DRAW_TEXT_ROTATE_90_LEFT, DRAW_TEXT_ROTATE_90_RIGHT,
                    DRAW_TEXT_ROTATE_90_LEFT | DRAW_TEXT_Y_MASK | DRAW_TEXT_X_MASK})
  {
    p.draw_text(high.c_str(), WHITE, 20, 15, flags);
    // The pen is far outside the panel, so clipping has to hold for whole glyphs and not just at
    // an edge.
    p.draw_text(high.c_str(), WHITE, -500, 2000, flags);
    p.draw_multicolored_text("\x0c\xe9\x15\xfc\x1f", colors, 39, 0, flags);
  }
  EXPECT_GT(p.count_not(0), 0);
  EXPECT_EQ(p.stray_writes, 0);
  EXPECT_GT(p.text_width("\xe9\xe8"), 0);
}

TEST(TextFont, MissingFontEndsTheProgram)
{
  // Neither the given path nor a fallback yields a font here, and the constructor ends the process
  // with status 20.
  EXPECT_EXIT_WITH_MESSAGE(text_font broken("/nonexistent/font.ttf"), 20,
                           "Error:  Can't load any font for default font\\.");
}

}  // namespace
