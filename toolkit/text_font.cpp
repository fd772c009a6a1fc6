/*
 * Loads a font face through FreeType, measures strings and blends their glyphs into a panel pixel
 * by pixel. Each byte of a string is taken as one character code. Both public draw methods end in
 * draw_bytes, which calls measure first when the alignment depends on the width. They share one
 * face, whose glyph slot is overwritten by each load, and the current size applies to measuring
 * and drawing alike.
 */
#include "toolkit/text_font.h"

#include "util/exit_status.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

text_font global_text_font;

text_font::text_font(const char* font_file)
{
  FT_Library lib;
  if (FT_Init_FreeType(&lib))
  {
    printf("Error:  Freetype2 failed to initialize.\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  library = lib;
  FT_Face f;
  if (FT_New_Face(library, font_file, 0, &f))
  {
    printf("Error:  Can't load any font for default font.\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  face = f;
  freetype_size_calls++;
  // Width 0 tells FreeType to use the same value as for the height.
  if (FT_Set_Pixel_Sizes(face, 0, size))
  {
    printf("Error:  Can't load any font for default font.\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
}

text_font::~text_font()
{
  if (face)
    FT_Done_Face(face);
  face = nullptr;
}

void text_font::set_size(int pixels)
{
  if (pixels == size)
    return;
  freetype_size_calls++;
  FT_Set_Pixel_Sizes(face, 0, pixels);
  size = pixels;
}

static bool is_color_byte(unsigned char b)
{
  // Newline (10) lies in this range too, so it gets no width in measure and starts no new line.
  return b >= 10 && b <= 31;
}

int text_font::measure(const char* text)
{
  int width = 0;
  // Read as unsigned, since bytes from 128 up could otherwise turn into negative character codes.
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; s++)
  {
    if (is_color_byte(*s))
      continue;
    if (FT_Load_Char(face, *s, FT_LOAD_DEFAULT))
      continue;
    // Advances come in 1/64 pixel: 600 becomes 9. draw_bytes truncates each glyph the same way, so
    // the width matches the pen's travel.
    width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  return width;
}

void text_font::draw(const char* text, color c, panel* p, int x, int y, int flags)
{
  draw_bytes(text, nullptr, c, p, x, y, flags);
}

void text_font::draw_multicolored(const char* text, const color colors[MAX_COLORS], panel* p, int x,
                                  int y, int flags)
{
  // colors[0] applies until the first colour byte.
  draw_bytes(text, colors, colors[0], p, x, y, flags);
}

void text_font::draw_bytes(const char* text, const color* colors, color c, panel* p, int x, int y,
                           int flags)
{
  const int S = size;
  // a shifts the text along its direction, v across it; both follow the rotation.
  int a = 0;
  switch (flags & DRAW_TEXT_X_MASK)
  {
    case DRAW_TEXT_X_RIGHT:
      a = -measure(text);
      break;
    case DRAW_TEXT_X_CENTER:
    // Both alignment bits set together also mean centred.
    case DRAW_TEXT_X_MASK:
      a = -(measure(text) / 2);
      break;
  }
  int v = 0;
  switch (flags & DRAW_TEXT_Y_MASK)
  {
    case DRAW_TEXT_Y_TOP:
      v = S;
      break;
    case DRAW_TEXT_Y_CENTER:
    case DRAW_TEXT_Y_MASK:
      v = S / 2;
      break;
  }
  // At size 16 this is 2, which puts the baseline of upright text 14 pixels below y for top, 6
  // below for centre and 2 above otherwise.
  const int d = S / 4 - 2;  // descent allowance
  const int rotation = flags & DRAW_TEXT_ROTATE_MASK;

  int pen_x = x, pen_y = y;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; s++)
  {
    if (colors && is_color_byte(*s))
    {
      // Byte 12 selects colors[2]; the colour holds until the next such byte.
      c = colors[*s - 10];
      continue;
    }
    if (FT_Load_Char(face, *s, FT_LOAD_RENDER))
      continue;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const int L = g->bitmap_left, T = g->bitmap_top;
    const int A = static_cast<int>(g->advance.x >> 6);
    const int rows = static_cast<int>(bm.rows), cols = static_cast<int>(bm.width);

    for (int j = 0; j < rows; j++)
    {
      // Rows are pitch bytes apart, which may be more than the glyph's width.
      const unsigned char* line = bm.buffer + j * bm.pitch;
      for (int i = 0; i < cols; i++)
      {
        unsigned grey = line[i];
        if (grey == 0)
          continue;  // coverage 0 leaves the pixel as it is
        point q;
        // Rotated right, the text runs down the panel and glyph rows go leftwards; rotated left,
        // it runs up and they go rightwards.
        if (rotation == DRAW_TEXT_ROTATE_90_RIGHT)
          q = {pen_x + T + d - v - j, pen_y + a + L + i};
        else if (rotation == DRAW_TEXT_ROTATE_90_LEFT)
          q = {pen_x + v - T - d + j, pen_y - a - L - i};
        else
          q = {pen_x + a + L + i, pen_y + v - T - d + j};
        p->blend_pixel(q, c, grey / 255.0f);
      }
    }
    if (rotation == DRAW_TEXT_ROTATE_90_RIGHT)
      pen_y += A;
    else if (rotation == DRAW_TEXT_ROTATE_90_LEFT)
      pen_y -= A;
    else
      pen_x += A;
  }
}
