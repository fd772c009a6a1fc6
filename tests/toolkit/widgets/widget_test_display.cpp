#include "tests/toolkit/widgets/widget_test_display.h"

#include <png.h>

#include <cstdio>
#include <vector>

widget_test_display::widget_test_display(int w, int h) : display(w, h, 3), surface(w, h) {}

bool widget_test_display::send(int type, int x, int y) {
  event e{};
  e.type = type;
  e.touch_count = 1;
  e.position[0] = point{x, y};
  e.is_mouse = true;
  bool taken = handle_event(&e);
  if (!taken && type == EVENT_PRESS) {
    rejected_beeps++;
    show_touch_areas = true;
  }
  return taken;
}

bool widget_test_display::tap(int x, int y) {
  if (!press(x, y)) return false;
  if (!drag(x, y)) return true;
  release(x, y);
  return true;
}

void widget_test_display::frame() {
  if (needs_redraw) {
    draw();
    needs_redraw = false;
    changed = true;
    update();
    changed = false;
  } else if (changed) {
    update();
    changed = false;
  }
  draw_touch_hints();
  frames++;
}

bool widget_test_display::save_png(const char* file) {
  FILE* out = fopen(file, "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      color c = surface.get_pixel(point{x, y});
      row[x * 3] = static_cast<png_byte>(color_red(c) * 255 / 31);
      row[x * 3 + 1] = static_cast<png_byte>(color_green(c) * 255 / 63);
      row[x * 3 + 2] = static_cast<png_byte>(color_blue(c) * 255 / 31);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(out);
  return true;
}
