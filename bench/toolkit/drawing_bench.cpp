// Drawing speed on a full-HD off-screen buffer: the table-driven line used
// for graph curves, rectangle fills, text and the SVG disc.

#include <benchmark/benchmark.h>

#include <cmath>

#include "toolkit/backing_panel.h"

namespace {

constexpr color BACKGROUND = 0x10A2;
constexpr color CURVE = 0xFFE0;

// One panel is built on the first call and shared by all the benchmarks. Each fetches it ahead of
// its loop, so its construction is not timed, but settings such as the font size carry over from
// one benchmark to the next.
backing_panel& full_hd()
{
  static backing_panel p(1920, 1080);
  return p;
}

// A 2000-segment curve across the screen, as a graph draws one.
void BM_draw_line_over_curve(benchmark::State& state)
{
  backing_panel& p = full_hd();
  for (auto _ : state)
  {
    for (int i = 0; i < 2000; i++)
    {
      // 2000 steps of 0.96 span the 1920 pixels, and y stays within 140 to 940. Each segment
      // starts where the last one ended. The sine calls are part of the measured time.
      float x0 = i * 0.96f, x1 = (i + 1) * 0.96f;
      float y0 = 540 + 400 * sinf(i * 0.05f), y1 = 540 + 400 * sinf((i + 1) * 0.05f);
      p.draw_line_over(CURVE, BACKGROUND, x0, y0, x1, y1);
    }
    // Makes the compiler treat the pixels as read, so it cannot drop the drawing.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_draw_line_over_curve)->Unit(benchmark::kMicrosecond);

void BM_draw_line_over_long(benchmark::State& state)
{
  backing_panel& p = full_hd();
  for (auto _ : state)
  {
    // A single line across nearly the whole diagonal, so the cost per pixel outweighs the cost per
    // call, unlike the short segments above.
    p.draw_line_over(CURVE, BACKGROUND, 0.5f, 10.25f, 1919.5f, 1070.75f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_line_over_long)->Unit(benchmark::kMicrosecond);

void BM_fill_rectangle_full_screen(benchmark::State& state)
{
  backing_panel& p = full_hd();
  for (auto _ : state)
  {
    p.fill_rectangle(BACKGROUND, {0, 0}, {1920, 1080});
    benchmark::ClobberMemory();
  }
  // Items are pixels here, 2073600 for each fill.
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_fill_rectangle_full_screen)->Unit(benchmark::kMicrosecond);

void BM_fill_rectangle_button(benchmark::State& state)
{
  backing_panel& p = full_hd();
  for (auto _ : state)
  {
    p.fill_rectangle(BACKGROUND, {100, 100}, {399, 179});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_fill_rectangle_button)->Unit(benchmark::kMicrosecond);

void BM_draw_text(benchmark::State& state)
{
  backing_panel& p = full_hd();
  p.set_font_size(static_cast<int>(state.range(0)));
  for (auto _ : state)
  {
    p.draw_text("Spectrum ADC 0  -42.7 dBFS", 0xFFFF, 960, 540,
                DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_text)->Arg(16)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_text_width(benchmark::State& state)
{
  backing_panel& p = full_hd();
  // Set here because the shared panel may still hold the size another text benchmark chose.
  p.set_font_size(24);
  for (auto _ : state)
    benchmark::DoNotOptimize(p.text_width("Spectrum ADC 0  -42.7 dBFS"));
}
BENCHMARK(BM_text_width)->Unit(benchmark::kMicrosecond);

void BM_svg_disc(benchmark::State& state)
{
  backing_panel& p = full_hd();
  float r = static_cast<float>(state.range(0));
  for (auto _ : state)
  {
    // Even the largest radius, 500, fits the height: y runs from 40 to 1040.
    p.draw_circle(CURVE, 960, 540, r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_svg_disc)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
