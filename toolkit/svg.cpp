#include "toolkit/svg.h"

#include "util/exit_status.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The document's intrinsic size in pixels, each side rounded up.
void intrinsic_size(RsvgHandle* handle, int* w, int* h)
{
  double fw = 0, fh = 0;
  rsvg_handle_get_intrinsic_size_in_pixels(handle, &fw, &fh);
  // A side beyond the int range counts as no size: converting it would be undefined.
  auto rounded_up = [](double f) {
    return f > 0 && f <= INT_MAX ? static_cast<int>(ceil(f)) : 0;
  };
  *w = rounded_up(fw);
  *h = rounded_up(fh);
}

// A handle on the file, or null after printing failure_message.
RsvgHandle* open_svg_file(const char* file, const char* failure_message)
{
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(file, &error);
  if (error)
    g_error_free(error);
  if (!handle)
    printf("%s", failure_message);
  return handle;
}

// Position and size on the target by the four size rules.
void place_picture(const panel* target, int iw, int ih, int& x, int& y, int& w, int& h)
{
  const int W = target->width, H = target->height;
  if (w == 0 && h == 0)
  {
    if (static_cast<int64_t>(iw) * H > static_cast<int64_t>(W) * ih)
    {
      w = W;
      h = static_cast<int>(static_cast<int64_t>(W) * ih / iw);
      y += (H - h) / 2;
    }
    else
    {
      h = H;
      w = static_cast<int>(static_cast<int64_t>(H) * iw / ih);
      x += (W - w) / 2;
    }
  }
  else if (h == 0)
  {
    h = static_cast<int>(static_cast<int64_t>(W) * ih / iw);
    y += (H - h) / 2;
  }
  else if (w == 0)
  {
    w = static_cast<int>(static_cast<int64_t>(H) * iw / ih);
    x += (W - w) / 2;
  }
}

enum class render_result
{
  drawn,
  no_size,
  cairo_failed
};

// Renders the handle's document and mixes it into the target; failures print
// their message.
render_result render_and_composite(RsvgHandle* handle, panel* target, int x, int y, int w, int h,
                                   const char* size_message)
{
  int iw = 0, ih = 0;
  intrinsic_size(handle, &iw, &ih);
  if (iw <= 0 || ih <= 0)
  {
    // Without a size the scale and the fitting rules would divide by zero.
    printf("%s", size_message);
    return render_result::no_size;
  }
  place_picture(target, iw, ih, x, y, w, h);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    printf("Couldn't create cairo surface.\n");
    cairo_surface_destroy(surface);
    return render_result::cairo_failed;
  }
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
  {
    printf("Couldn't create cairo renderer.\n");
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return render_result::cairo_failed;
  }
  cairo_scale(cr, static_cast<double>(w) / iw, static_cast<double>(h) / ih);
  RsvgRectangle viewport = {0, 0, static_cast<double>(iw), static_cast<double>(ih)};
  GError* error = nullptr;
  rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error)
    g_error_free(error);
  cairo_surface_flush(surface);

  const uint32_t* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  // Channels are taken premultiplied, as cairo stores them.
  for (int r = 0; r < h; r++)
  {
    const uint32_t* row = data + static_cast<size_t>(r) * stride;
    for (int c = 0; c < w; c++)
    {
      uint32_t p = row[c];
      uint32_t alpha = p >> 24;
      if (alpha == 0)
        continue;  // coverage 0 leaves the target as it is
      color col = make_color((p >> 19) & 31, (p >> 10) & 63, (p >> 3) & 31);
      target->blend_pixel({x + c, y + r}, col, alpha / 255.0f);
    }
  }

  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return render_result::drawn;
}

}  // namespace

bool global_svg_dimensions(const char* file, int* w, int* h)
{
  RsvgHandle* handle =
      open_svg_file(file, "Couldn't create RSVG handle in global_svg_dimensions() from file.\n");
  if (!handle)
    return false;
  intrinsic_size(handle, w, h);
  g_object_unref(handle);
  // No width and height in the file: callers would scale by a zero size.
  if (*w <= 0 || *h <= 0)
  {
    printf("Couldn't get the size of the SVG picture in global_svg_dimensions().\n");
    return false;
  }
  return true;
}

bool global_draw_svg(panel* target, const char* file, int x, int y, int w, int h)
{
  RsvgHandle* handle =
      open_svg_file(file, "Couldn't create RSVG handle in global_draw_svg() from file.\n");
  if (!handle)
    return false;
  render_result r = render_and_composite(handle, target, x, y, w, h,
                                         "Couldn't get the size of the SVG picture in "
                                         "global_draw_svg() from file.\n");
  g_object_unref(handle);
  return r == render_result::drawn;
}

bool global_draw_svg(panel* target, const char* svg, int length, int x, int y, int w, int h)
{
  GError* error = nullptr;
  RsvgHandle* handle = length > 0 ? rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg),
                                                              static_cast<gsize>(length), &error)
                                  : nullptr;
  if (!handle)
  {
    if (error)
      g_error_free(error);
    printf("Couldn't create RSVG handle in global_draw_svg() from data.\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  render_result r = render_and_composite(handle, target, x, y, w, h,
                                         "Couldn't get the size of the SVG picture in "
                                         "global_draw_svg() from data.\n");
  g_object_unref(handle);
  if (r == render_result::cairo_failed)
    exit(EXIT_ENVIRONMENT_FAILURE);
  return r == render_result::drawn;
}

namespace {

int format_fill(char* out, size_t n, color c)
{
  return snprintf(out, n, "rgba(%d,%d,%d,%f)", color_red(c) * 8, color_green(c) * 4,
                  color_blue(c) * 8, 1.0);
}

}  // namespace

void svg_draw_circle(panel* p, color c, float cx, float cy, float radius)
{
  // A zero size would mean "fit the whole panel"; far-off values cannot be
  // converted to pixel positions.
  if (!(radius > 0) || radius > 1e6f || !std::isfinite(cx) || !std::isfinite(cy))
    return;
  int size = static_cast<int>(2 * radius);
  if (size <= 0)
    return;
  char fill[64], svg[500];
  format_fill(fill, sizeof fill, c);
  int n = snprintf(svg, sizeof svg,
                   "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" "
                   "height=\"100\" viewBox=\"0 0 100 100\"><circle cx=\"50\" cy=\"50\" r=\"50\" "
                   "fill=\"%s\"/></svg>",
                   fill);
  p->draw_svg_data(svg, n, static_cast<int>(cx - radius), static_cast<int>(cy - radius), size,
                   size);
}

void svg_draw_triangle(panel* p, color c, float x0, float y0, float x1, float y1, float x2,
                       float y2)
{
  // A coordinate that is not a number would make the document unreadable.
  for (float v : {x0, y0, x1, y1, x2, y2})
    if (!std::isfinite(v) || fabsf(v) > 1e6f)
      return;
  float minx = std::min({x0, x1, x2}), maxx = std::max({x0, x1, x2});
  float miny = std::min({y0, y1, y2}), maxy = std::max({y0, y1, y2});
  float W = maxx - minx, H = maxy - miny;
  // A degenerate box would mean "fit the panel" or an unparsable zero size.
  if (!(W >= 1.0f) || !(H >= 1.0f))
    return;
  char fill[64], svg[500];
  format_fill(fill, sizeof fill, c);
  int n =
      snprintf(svg, sizeof svg,
               "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%f\" "
               "height=\"%f\" viewBox=\"0 0 %f %f\"><polygon points=\"%f,%f %f,%f %f,%f\" "
               "fill=\"%s\"/></svg>",
               W, H, W, H, x0 - minx, y0 - miny, x1 - minx, y1 - miny, x2 - minx, y2 - miny, fill);
  p->draw_svg_data(svg, n, static_cast<int>(minx), static_cast<int>(miny), static_cast<int>(W),
                   static_cast<int>(H));
}
