/*
 * Shows a document stored as one SVG file per page, fitted to the window and scaled by the zoom.
 * draw() counts the pages and marks the window changed; update() then renders the current page,
 * and does nothing until a count has succeeded. draw_touch_hints() adds what belongs to a gesture:
 * the grid, the page number and the return box. Gestures move the centre and zoom, which update()
 * and the grid both read.
 */
#include "documents/document_window.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit/display.h"
#include "toolkit/touch_hints.h"

namespace {

constexpr color MESSAGE_COLOR = 0xF800;
constexpr color HINT_COLOR = 2016;
constexpr color LABEL_BACKGROUND = 10565;
constexpr int MARGIN = 10;

// Each search rewinds, because directory entries come in no fixed order.
bool folder_has(DIR* folder, const char* file)
{
  rewinddir(folder);
  while (struct dirent* entry = readdir(folder))
    if (!strcmp(entry->d_name, file))
      return true;
  return false;
}

}  // namespace

document_window::document_window(const char* directory_, const char* name_) : multiwindow(0)
{
  snprintf(directory, sizeof directory, "%s", directory_);
  snprintf(name, sizeof name, "%s", name_);
  snprintf(document_path, sizeof document_path, "%.199s/%.99s", directory, name);
}

// Page 7 of a document named manual is manual_007.svg in the document's folder.
void document_window::page_file(int k, char* out, int size)
{
  snprintf(out, size, "%.499s/%.99s_%03d.svg", document_path, name, k);
}

void document_window::show_message(const char* text)
{
  set_font_size(40);
  draw_text(text, MESSAGE_COLOR, width / 2, height / 2, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
}

void document_window::draw()
{
  // A redraw brings the page back to the middle but keeps the zoom.
  center_x = width / 2;
  center_y = height / 2;
  if (!pages_known)
  {
    char message[300];
    DIR* folder = opendir(document_path);
    if (!folder)
    {
      snprintf(message, sizeof message, "Document \"%s\" isn't available.", name);
    }
    else
    {
      // Counting stops at the first gap: with pages 001, 002 and 004 the count is 2.
      int k = 1;
      for (;; k++)
      {
        char file[200];
        snprintf(file, sizeof file, "%s_%03d.svg", name, k);
        if (!folder_has(folder, file))
          break;
      }
      closedir(folder);
      page_count = k - 1;
      snprintf(message, sizeof message, "Document \"%s\" has no available pages.", name);
    }
    // pages_known stays false on this way out, so update() returns early and does not paint over
    // the message.
    if (!folder || page_count == 0)
    {
      clear(background);
      show_message(message);
      // Counted again at the next redraw: a document copied in meanwhile then shows.
      needs_redraw = false;
      return;
    }
  }
  pages_known = true;
  needs_redraw = false;
  changed = true;
}

void document_window::update()
{
  if (!changed)
    return;
  // Cleared before rendering, so a page that fails is not tried again until the window is marked
  // changed.
  changed = false;
  if (!pages_known)
    return;
  // A zoomed page can reach beyond this window, so the parent is wiped as well.
  window* p = parent;
  if (p)
    p->fill_rectangle(p->background, {0, 0}, {p->width - 1, p->height - 1});

  char file[700];
  page_file(page, file, sizeof file);
  char failed[600];
  snprintf(failed, sizeof failed, "Page %d of document \"%.400s\" wasn't successfully rendered.",
           page, name);
  // Measured once, on the first page that can be read; later pages are drawn with the same
  // proportions.
  if (svg_width == 0)
  {
    int w = 0, h = 0;
    if (!svg_dimensions(file, &w, &h) || w == 0 || h == 0)
    {
      show_message(failed);
      return;
    }
    svg_width = w;
    svg_height = h;
  }
  int A = (int)(width * zoom);
  int B = (int)(height * zoom);
  // The side that fills up first sets the scale. A 600 x 800 page in a 1600 x 900 window at zoom 1
  // is limited by height: 900 high and 600 * 900 / 800 = 675 wide.
  if ((float)svg_width / (float)svg_height > (float)A / (float)B)
  {
    drawn_width = A;
    drawn_height = svg_height * A / svg_width;
  }
  else
  {
    drawn_height = B;
    drawn_width = svg_width * B / svg_height;
  }
  clear(background);
  int x = center_x - drawn_width / 2;
  int y = center_y - drawn_height / 2;
  // White paper goes under the page, for files that paint no background.
  fill_rectangle(0xFFFF, {x, y}, {x + drawn_width - 1, y + drawn_height - 1});
  if (!draw_svg_file(file, x, y, drawn_width, drawn_height))
  {
    show_message(failed);
    return;
  }
  // A zoomed page reaching into the margin is cut there.
  if (p)
  {
    int W = p->width, H = p->height;
    p->fill_rectangle(p->background, {0, 0}, {MARGIN, H});
    p->fill_rectangle(p->background, {0, 0}, {W, MARGIN});
    p->fill_rectangle(p->background, {W - MARGIN, 0}, {W, H});
    p->fill_rectangle(p->background, {0, H - MARGIN}, {W, H});
  }
}

void document_window::draw_touch_hints()
{
  multiwindow::draw_touch_hints();
  if (adjusting)
  {
    // drawn_width belongs to the last rendering, so only the zoom since the gesture began is
    // applied. At 800 wide, centre 960 and zoom from 1 to 1.5, the grid runs from 360 to 1560.
    double c = zoom / zoom_start;
    int left = (int)(center_x - drawn_width * c / 2);
    int right = (int)(center_x + drawn_width * c / 2);
    int top = (int)(center_y - drawn_height * c / 2);
    int bottom = (int)(center_y + drawn_height * c / 2);
    int w = right - left, h = bottom - top;
    for (int k = 0; k <= 20; k++)
    {
      float gx = left + k * w / 20;
      float gy = top + k * h / 20;
      draw_line(HINT_COLOR, gx, top, gx, bottom);
      draw_line(HINT_COLOR, left, gy, right, gy);
    }
  }
  if (show_page_number)
  {
    // The box is measured only once, so the font size has to be set before that.
    set_font_size(40);
    // The box fits the widest number a document has.
    static int a = text_width("Page 1000");
    static int b = text_height("Page 1000");
    fill_rectangle(LABEL_BACKGROUND, {width - 2 * a, 0}, {width - 1, 2 * b});
    char label[40];
    snprintf(label, sizeof label, "Page %d", page);
    draw_text(label, HINT_COLOR, width - a, b, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  }
  if (show_touch_areas)
  {
    float w = width - 1, h = height - 1;
    draw_line(HINT_COLOR, 0, 0, w, 0);
    draw_line(HINT_COLOR, 0, 0, 0, h);
    draw_line(HINT_COLOR, w, 0, w, h);
    draw_line(HINT_COLOR, 0, h, w, h);
  }
  // The wheel has no release to end its gesture. Each step sets the count to 100, and that many
  // frames without another step end the gesture and render the page.
  if (settle_frames > 0 && --settle_frames == 0)
  {
    get_display()->beep_touch_recognized();
    adjusting = false;
    mark_changed();
  }
  if (show_page_number || show_touch_areas || adjusting)
  {
    display* d = get_display();
    // Sized for 1920 x 1080 and scaled by the tighter side: 1280 x 720 gives a box edge of 91 and
    // a font size of 16.
    float s = std::min(d->width / 1920.0f, d->height / 1080.0f);
    int c = (int)(s * 140 - 2);
    fill_rectangle(LABEL_BACKGROUND, {2, 2}, {c, c});
    set_font_size((int)(s * 25));
    int flags = DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER;
    draw_text("Press Here", HINT_COLOR, (int)(s * 70), (int)(s * 30), flags);
    draw_text("to Return", HINT_COLOR, (int)(s * 70), (int)(s * 64), flags);
    draw_text("to Menu", HINT_COLOR, (int)(s * 65), (int)(s * 98), flags);
  }
}
