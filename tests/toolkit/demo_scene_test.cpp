// Renders a scene with every kind of drawing to demo_scene.png in the build
// folder, to be looked at, and checks that each part left its mark.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/toolkit/checked_panel.h"
#include "toolkit/panel_png.h"

// Text in an SVG goes through Pango and fontconfig, whose font caches live
// until the process ends; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\nleak:libpango\n";
}

namespace {

constexpr color BACKGROUND = 0x10A2;
constexpr color WHITE = 0xFFFF;
constexpr color YELLOW = 0xFFE0;
constexpr color CYAN = 0x07FF;
constexpr color ORANGE = 0xFC00;
constexpr color BUTTON = 0x2945;

// Nearest-neighbour enlargement of a part of the scene, for close looks.
void save_zoomed(checked_panel& p, int x0, int y0, int w, int h, int zoom, const char* name)
{
  backing_panel z(w * zoom, h * zoom);
  for (int y = 0; y < h * zoom; y++)
    for (int x = 0; x < w * zoom; x++)
      z.set_pixel({x, y}, p.at(x0 + x / zoom, y0 + y / zoom));
  std::string file = std::string(QEV_TOOLKIT_TEST_OUTPUT) + "/" + name;
  EXPECT_TRUE(save_panel_png(&z, file.c_str()));
}

int painted_in(const checked_panel& p, int x0, int y0, int x1, int y1)
{
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      n += p.at(x, y) != BACKGROUND;
  return n;
}

TEST(DemoScene, RendersEveryKindOfDrawing)
{
  checked_panel p(960, 640, BACKGROUND);

  // Text in three sizes, alignment marks at their anchor points.
  int y = 20;
  for (int size : {16, 28, 44})
  {
    p.set_font_size(size);
    y += size + 8;
    p.draw_text("Qev spectrum 0-2.048 GHz", WHITE, 30, y, DRAW_TEXT_X_LEFT);
  }
  p.set_font_size(22);
  p.draw_line_horizontal({470, 60}, {700, 60}, 0x4208);
  p.draw_text("centred", YELLOW, 585, 60, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  p.draw_text("right", YELLOW, 700, 100, DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_TOP);

  // Rotations around one pen position.
  p.set_font_size(24);
  p.draw_text("runs down", CYAN, 760, 20, DRAW_TEXT_ROTATE_90_RIGHT);
  p.draw_text("runs up", CYAN, 800, 230, DRAW_TEXT_ROTATE_90_LEFT);
  p.draw_text(
      "Latin-1: \xe9\xe8\xfc\xdf \xb5s \xb0"
      "C",
      WHITE, 30, 200, 0);

  // Multicoloured text with in-band colour bytes.
  color colors[MAX_COLORS] = {WHITE, ORANGE, CYAN, YELLOW};
  p.set_font_size(30);
  p.draw_multicolored_text(
      "ADC \x0b"
      "0 \x0c"
      "1 \x0d"
      "2 \x0a"
      "3",
      colors, 30, 250, 0);

  // Antialiased lines at many angles: read-back blending and table-driven.
  for (int a = 0; a < 360; a += 10)
  {
    float r = a * 3.14159265f / 180.0f;
    p.draw_line(YELLOW, 150, 420, 150 + 110 * cosf(r), 420 + 110 * sinf(r));
    p.draw_line_over(CYAN, BACKGROUND, 400, 420, 400 + 110 * cosf(r), 420 + 110 * sinf(r));
  }

  // Buttons: rounded rectangles with centred labels.
  const char* labels[] = {"New Graph", "Trigger", "ADC"};
  for (int i = 0; i < 3; i++)
  {
    int bx = 560, by = 300 + i * 70;
    p.fill_rounded_rectangle(BUTTON, bx, by, 180, 56, 20);
    p.set_font_size(24);
    p.draw_text(labels[i], WHITE, bx + 90, by + 28, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  }

  // Discs and triangles.
  for (int i = 0; i < 5; i++)
    p.draw_circle(static_cast<color>(ORANGE + i * 3), 780 + i * 36, 320, 4 + i * 3);
  p.draw_triangle(YELLOW, 780, 380, 830, 380, 805, 420);
  p.draw_triangle(CYAN, 850, 420, 930, 380, 930, 440);

  // An SVG picture of ours.
  EXPECT_TRUE(p.draw_svg_file(QEV_TOOLKIT_TEST_DATA "/scope_picture.svg", 760, 470, 180, 120));

  std::string file = std::string(QEV_TOOLKIT_TEST_OUTPUT) + "/demo_scene.png";
  ASSERT_TRUE(save_panel_png(&p, file.c_str()));
  save_zoomed(p, 552, 292, 60, 40, 10, "demo_zoom_button.png");
  save_zoomed(p, 370, 390, 60, 60, 10, "demo_zoom_lines.png");
  save_zoomed(p, 770, 300, 60, 40, 10, "demo_zoom_discs.png");
  save_zoomed(p, 28, 20, 120, 24, 6, "demo_zoom_small_text.png");
  save_zoomed(p, 752, 16, 60, 90, 6, "demo_zoom_rotated_text.png");

  EXPECT_EQ(p.stray_writes, 0);
  EXPECT_GT(painted_in(p, 30, 20, 700, 190), 2000);     // sized text
  EXPECT_GT(painted_in(p, 740, 20, 800, 230), 300);     // rotated text
  EXPECT_GT(painted_in(p, 40, 310, 510, 530), 3000);    // line stars
  EXPECT_GT(painted_in(p, 760, 470, 939, 589), 15000);  // picture
}

}  // namespace
