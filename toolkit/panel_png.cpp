/*
 * Writes a panel to disk row by row, reading each pixel with get_pixel and widening RGB565 to 8
 * bits a channel. Once the file is open, libpng errors come back through setjmp to one cleanup
 * block that returns false.
 */
#include "toolkit/panel_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

bool save_panel_png(panel* p, const char* file)
{
  // libpng refuses a zero-sized image, so an empty panel is turned away before the file is
  // created.
  if (p->width <= 0 || p->height <= 0)
    return false;
  // Allocated before setjmp so a libpng error does not jump over its lifetime.
  std::vector<png_byte> row(static_cast<size_t>(p->width) * 3);
  FILE* f = fopen(file, "wb");
  if (!f)
  {
    printf("Error: can't write PNG file \"%s\".\n", file);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp returns nonzero when a later libpng call fails. png, info and f must not be reassigned
  // below, or their values would be indeterminate after the jump.
  if (!png || !info || setjmp(png_jmpbuf(png)))
  {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    printf("Error: can't write PNG file \"%s\".\n", file);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, p->width, p->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < p->height; y++)
  {
    for (int x = 0; x < p->width; x++)
    {
      color c = p->get_pixel({x, y});
      int r = color_red(c), g = color_green(c), b = color_blue(c);
      // Repeat the top bits so full intensity becomes 255.
      row[x * 3 + 0] = static_cast<png_byte>((r << 3) | (r >> 2));
      // Green has 6 bits: 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
      row[x * 3 + 1] = static_cast<png_byte>((g << 2) | (g >> 4));
      row[x * 3 + 2] = static_cast<png_byte>((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return true;
}
