// Draws graphs of made-up curves on full-size and small displays and saves the
// screens as PNG files in graph_gallery/, to be looked at.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_data.h"
#include "tests/graph/fake_curve.h"
#include "tests/graph/graph_test_display.h"

namespace {

// The screen size goes into the file name, so one name can serve several displays without
// overwriting. The result of mkdir is ignored because the directory usually exists already; if it
// can't be made, the failed save fails the test.
void save(graph_test_display& screen, const char* name)
{
  mkdir("graph_gallery", 0755);
  char file[200];
  snprintf(file, sizeof file, "graph_gallery/%s_%dx%d.png", name, screen.width, screen.height);
  EXPECT_TRUE(screen.save_png(file)) << file;
}

// A noise floor near -120 dBFS with tones at the given bins and levels.
std::vector<float> spectrum(int bins, std::vector<std::pair<int, float>> tones, unsigned seed)
{
  std::vector<float> v(bins);
  for (int i = 0; i < bins; i++)
  {
    // A fixed seed gives the same noise on every run. Ten bits of the state, 0 to 1023, spread the
    // floor from -120 to -114.
    seed = seed * 1103515245 + 12345;
    v[i] = -120 + 6.0f * ((seed >> 16) & 1023) / 1023.0f;
  }
  // Each tone falls off by 12 d²: a level of -10 gives -22 one bin away and -58 two away. The
  // maximum keeps whichever is higher, floor or tone, and bins outside the vector are skipped.
  for (auto [bin, level] : tones)
    for (int d = -2; d <= 2; d++)
      if (bin + d >= 0 && bin + d < bins)
        v[bin + d] = std::max(v[bin + d], level - 12.0f * d * d);
  return v;
}

// The second curve has its tone at twice the bin, so from tone_bin 2050 up it shows only noise.
graph* band1(int tone_bin)
{
  auto* d = new graph_data<float>(1, 2, 4096, 0, 0.6, 1);
  d->curves[0] = new fake_curve<float>(spectrum(4096, {{tone_bin, -10}}, 1), nullptr);
  d->curves[1] = new fake_curve<float>(spectrum(4096, {{tone_bin * 2, -30}}, 2), nullptr);
  auto* g = new graph(d,
                      " \x0a"
                      "ADC A  \x0b"
                      "ADC B  \x17"
                      "Band 1",
                      "MHz", "dBFS", 0, 4095 * 0.6, -110, -10);
  g->colors[0] = 0xF800;
  g->colors[1] = 0x07E0;
  return g;
}

graph* time_graph()
{
  // Drawing reads these globals, so they are set before any frame. The offset puts the first
  // sample at -2048 / 4915.2, about -0.42 microseconds, and the last near 1.25, inside the view of
  // -1 to 2.
  trigger_found = true;
  trigger_offset = -2048;
  std::vector<short> samples(8192);
  for (int i = 0; i < 8192; i++)
    samples[i] = (short)(12000 * std::sin(2 * M_PI * i / 49.15));
  auto* d = new graph_data<short>(0, 1, 8192, 0, 1 / 4915.2, 1);
  d->curves[0] = new fake_curve<short>(samples, nullptr);
  return new graph(d,
                   " \x0a"
                   "ADC C  \x17"
                   "Time",
                   "Microseconds", "Raw Value", -1, 2, 0, 0);
}

TEST(graph_gallery, one_spectrum_full_screen)
{
  graph_test_display screen(1920, 1080);
  screen.add(band1(1000));
  screen.frame();
  save(screen, "band1");
}

TEST(graph_gallery, time_graph_full_screen)
{
  graph_test_display screen(1920, 1080);
  screen.add(time_graph());
  screen.frame();
  save(screen, "time");
}

TEST(graph_gallery, six_graphs_in_a_grid)
{
  graph_test_display screen(1920, 1080);
  // The fifth graph is the time graph; the last has its tone at bin 2800, leaving its second curve
  // without one.
  for (int k = 0; k < 6; k++)
    screen.add(k == 4 ? time_graph() : band1(300 + 500 * k));
  screen.frame();
  save(screen, "six");
}

TEST(graph_gallery, small_screens)
{
  for (auto [w, h] : {std::pair{640, 360}, std::pair{320, 200}})
  {
    graph_test_display screen(w, h);
    screen.add(band1(1500));
    screen.add(band1(700));
    screen.frame();
    save(screen, "two_small");
  }
}

}  // namespace
