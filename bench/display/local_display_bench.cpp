// The local display's frame cycle at 1920 x 1080 with four spectrum graphs of four curves each
// (made-up spectra of 32768 bins), on a virtual card of its own: frames drawn per second, flips
// the monitor took (at most its 60 Hz), and the process's CPU while it runs.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/local_display.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "platform/drm_card.h"
#include "sim/virtual_monitor.h"
#include "tests/graph/fake_curve.h"

namespace {

// The generator is seeded by the caller, so a given seed and tone yield the same curve on every
// run. The tone must lie at least two bins from either end, since its skirt is written without a
// bounds check.
std::vector<float> spectrum(int bins, unsigned seed, int tone)
{
  std::vector<float> v(bins);
  for (int i = 0; i < bins; i++)
  {
    seed = seed * 1103515245 + 12345;
    // Ten bits of the seed, 0 to 1023, scale to 0 to 6 dB, so the floor lies between -120 and
    // -114.
    v[i] = -120 + 6.0f * ((seed >> 16) & 1023) / 1023.0f;
  }
  // The peak falls off as a parabola: -10 at the tone, -22 one bin away, -58 two bins away.
  for (int d = -2; d <= 2; d++)
    v[tone + d] = -10.0f - 12.0f * d * d;
  return v;
}

// User plus system time of all the process's threads, so a percentage made from it can exceed 100.
double cpu_seconds()
{
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double wall_seconds()
{
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec + t.tv_usec * 1e-6;
}

void local_display_four_graphs(benchmark::State& state)
{
  char dir[] = "/tmp/qev-bench-XXXXXX";
  if (!mkdtemp(dir))
    abort();
  setenv("QEV_BOARD_DIR", dir, 1);
  int fd;
  virtual_card_header* h = open_virtual_card(true, &fd);
  // The monitor is described before the card is opened: attached, with one mode that is already
  // the current one.
  h->attached = 1;
  h->mode_count = 1;
  h->modes[0] = {1920, 1080, 60};
  h->crtc_mode_valid = 1;
  h->crtc_mode = h->modes[0];
  close_virtual_card(h, fd);
  int card = drm_card_open();
  local_display_panel* f[3];
  for (auto*& p : f)
    p = create_frame_buffer(card, 1920, 1080);
  auto* d = new local_display(1920, 1080, f[0], f[1], f[2], VIRTUAL_CRTC_ID, card, 3);
  d->aspect_width = 16;
  d->aspect_height = 9;
  const int bins = 32768;
  for (int g = 0; g < 4; g++)
  {
    auto* data = new graph_data<float>(1, 4, bins, 0, 0.075, 1);
    // Seeds differ for all 16 curves, while the tones sit at bins 1000, 4000, 7000 and 10000 in
    // each graph.
    for (int k = 0; k < 4; k++)
      data->curves[k] = new fake_curve<float>(spectrum(bins, 17 * g + k, 1000 + 3000 * k), nullptr);
    auto* w = new graph(data,
                        " \x0a"
                        "ADC A  \x0b"
                        "ADC B  \x0c"
                        "ADC C  \x0d"
                        "ADC D  \x17"
                        "Band 1",
                        "MHz", "dBFS", 0, (bins - 1) * 0.075, -120, 0);
    d->add(w);
  }
  // One frame is drawn before the counters are read, which keeps the first drawing out of the
  // figures.
  d->refresh();
  uint64_t flips_before = 0;
  {
    virtual_card_header* hh = open_virtual_card(false, &fd);
    flips_before = hh->flips;
    close_virtual_card(hh, fd);
  }
  double cpu0 = cpu_seconds(), wall0 = wall_seconds();
  for (auto _ : state)
  {
    d->tick();
    d->refresh();
  }
  double cpu = cpu_seconds() - cpu0, wall = wall_seconds() - wall0;
  // The flip count keeps running, so the earlier reading is subtracted. Both clocks were read
  // first, leaving this reopening out of them.
  virtual_card_header* hh = open_virtual_card(false, &fd);
  uint64_t flips = hh->flips - flips_before;
  close_virtual_card(hh, fd);
  state.counters["frames_per_s"] = benchmark::Counter((double)state.iterations() / wall);
  state.counters["flips_per_s"] = benchmark::Counter((double)flips / wall);
  state.counters["cpu_percent"] = benchmark::Counter(100.0 * cpu / wall);
  // The display goes before the frame buffers it was given, and the card they were created on is
  // closed last.
  delete d;
  for (auto* p : f)
    destroy_frame_buffer(p);
  drm_card_close(card);
  std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace

BENCHMARK(local_display_four_graphs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
