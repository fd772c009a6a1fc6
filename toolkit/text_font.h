#pragma once
// The one process-wide font: FreeType with FreeSans at the current pixel size.
// Pixel-buffer panels draw and measure text with it; the web display measures
// with it too, so layout is the same on every output. Not locked: main loop only.

#include <cstdint>

#include "toolkit/panel.h"

#define TEXT_FONT_FILE "/usr/share/fonts/truetype/freefont/FreeSans.ttf"

struct FT_LibraryRec_;
struct FT_FaceRec_;

class text_font
{
 public:
  int32_t size = 16;
  FT_LibraryRec_* library = nullptr;  // not shut down at the end
  FT_FaceRec_* face = nullptr;        // released by the destructor
  unsigned freetype_size_calls = 0;   // how often FreeType was asked for a size

  // Failures print their message and exit with status 20.
  explicit text_font(const char* font_file = TEXT_FONT_FILE);
  ~text_font();
  text_font(const text_font&) = delete;
  text_font& operator=(const text_font&) = delete;

  void set_size(int pixels);
  int get_size() const { return size; }
  // Sum of the advances in whole pixels; colour bytes 10 … 31 take no room.
  int measure(const char* text);
  void draw(const char* text, color c, panel* p, int x, int y, int flags);
  void draw_multicolored(const char* text, const color colors[MAX_COLORS], panel* p, int x, int y,
                         int flags);

 private:
  void draw_bytes(const char* text, const color* colors, color c, panel* p, int x, int y,
                  int flags);
};

// Built before main; every pixel-buffer panel shares it.
extern text_font global_text_font;
