// Build-time tool: renders the program icon from one SVG into the PNG sizes the page offers
// and into favicon.ico (an icon directory holding PNG images).
// Usage: qev_make_icons icon.svg output_directory
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/exit_status.h"

static const int png_sizes[] = {120, 128, 144, 152, 16,  180, 192, 256,
                                32,  36,  384, 48,  512, 64,  72,  96};
static const int ico_sizes[] = {16, 32, 48, 64, 128, 256};

// cairo may hand over the encoded PNG in several pieces, so each call appends to the vector passed
// as closure.
static cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length)
{
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws the SVG anew at the requested size, so small icons are not scaled down from a larger
// bitmap. A rendering failure ends the program, so callers need no check for it.
static std::vector<unsigned char> render_png(RsvgHandle* handle, int size)
{
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  // The document is fitted into this rectangle, which covers the whole square surface.
  RsvgRectangle viewport = {0, 0, (double)size, (double)size};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error))
  {
    printf("ERROR: can't render the icon at %d pixels: %s\n", size, error ? error->message : "?");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  cairo_destroy(cr);
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(surface, append_bytes, &png);
  cairo_surface_destroy(surface);
  return png;
}

static bool write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail to reach the disk only at that point.
  return fclose(f) == 0 && ok;
}

// Low byte first whatever the host's order, as the icon format requires: 0x1234 becomes 34 12.
static void put16(std::vector<unsigned char>& v, unsigned x)
{
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
static void put32(std::vector<unsigned char>& v, unsigned x)
{
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    printf("Usage: %s icon.svg output_directory\n", argv[0]);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(argv[1], &error);
  if (!handle)
  {
    printf("ERROR: can't read \"%s\": %s\n", argv[1], error ? error->message : "?");
    return EXIT_ENVIRONMENT_FAILURE;
  }
  std::string dir = argv[2];
  for (int size : png_sizes)
  {
    std::string path = dir + "/Qev_" + std::to_string(size) + "x" + std::to_string(size) + ".png";
    if (!write_file(path, render_png(handle, size)))
    {
      printf("ERROR: can't write \"%s\"\n", path.c_str());
      return EXIT_ENVIRONMENT_FAILURE;
    }
  }

  const int count = sizeof(ico_sizes) / sizeof(ico_sizes[0]);
  std::vector<std::vector<unsigned char>> images;
  for (int size : ico_sizes)
    images.push_back(render_png(handle, size));
  std::vector<unsigned char> ico;
  put16(ico, 0);
  put16(ico, 1);  // icon
  put16(ico, count);
  // Image data begins after the 6-byte header and one 16-byte entry per image: with six sizes, 6 +
  // 96 = 102.
  unsigned offset = 6 + 16 * count;
  for (int i = 0; i < count; i++)
  {
    // Width and height have one byte each, so 256 does not fit.
    ico.push_back(ico_sizes[i] >= 256 ? 0 : ico_sizes[i]);  // 0 means 256
    ico.push_back(ico_sizes[i] >= 256 ? 0 : ico_sizes[i]);
    // No palette, then a reserved byte.
    ico.push_back(0);
    ico.push_back(0);
    // One colour plane, 32 bits per pixel.
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, images[i].size());
    // Counted from the start of the file. The running sum is right only while the images are
    // appended below in the same order as their entries.
    put32(ico, offset);
    offset += images[i].size();
  }
  for (auto& image : images)
    ico.insert(ico.end(), image.begin(), image.end());
  if (!write_file(dir + "/favicon.ico", ico))
  {
    printf("ERROR: can't write favicon.ico\n");
    return EXIT_ENVIRONMENT_FAILURE;
  }
  g_object_unref(handle);
  return 0;
}
