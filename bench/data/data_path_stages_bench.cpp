// The stages of one screen of 16 spectrum curves (4 graphs of the same 4 sources) at 32768
// points, from the engine's result memory to the frame's bytes, before and after the result
// memory was read once per run and the dB conversion moved behind the column extremes. "Before"
// is the earlier processing, kept here; "after" is the curves' own code. Prints microseconds per
// screen for each stage. Run by hand: build/bin/data_path_stages_bench
// With "screens N" it only runs N whole screens of the curves' own code (two runs acquired by all
// 16 curves, then each curve's columns drawn), for counting instructions under callgrind, which
// do not depend on the machine's load: valgrind --tool=callgrind data_path_stages_bench screens 50
#include "bench/fake_fft_board.h"
#include "data/fft_engine.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "platform/device_memory.h"
#include "web/web_display.h"
#include "web/web_protocol.h"
#include "web/web_socket_connection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t F = 32768;
constexpr int CURVES = 16, SOURCES = 4;
constexpr int REPEATS = 40;
// An uncached read of the fabric through /dev/mem, as the board's design notes put it ("on the
// order of a hundred nanoseconds"); not measured on a board.
constexpr double BOARD_NS_PER_READ = 100;

double now_us()
{
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Microseconds per screen of what body does for one screen, the best of REPEATS.
template <class Body>
double per_screen(Body body)
{
  double best = 1e30;
  for (int r = 0; r < REPEATS; r++)
  {
    double t = now_us();
    body();
    best = std::min(best, now_us() - t);
  }
  return best;
}

volatile double sink;

}  // namespace

// Whole screens as the program makes them, the view unchanged from screen to screen.
int whole_screens(int screens)
{
  std::vector<std::unique_ptr<freq2_data<float>>> curves;
  for (int k = 0; k < CURVES; k++)
    curves.push_back(std::make_unique<freq2_data<float>>(F, 4, k % SOURCES, 1, 1.0));
  static float pairs[2 * 2001];
  double t = now_us();
  for (int s = 0; s < screens; s++)
  {
    for (int first : {0, 2})
    {
      fft_runs_started++;
      selected_first = first;
      selected_second = first + 1;
      for (auto& c : curves)
        c->acquire();
    }
    for (auto& c : curves)
    {
      c->process_for_drawing();
      c->column_extremes(0, F - 1, 32, pairs);
      sink = pairs[7];
    }
  }
  printf("%d whole screens, %.0f us per screen\n", screens, (now_us() - t) / screens);
  return 0;
}

int main(int argc, char** argv)
{
  fake_fft_board board(F);
  const fft_result_layout& layout = board.layout;
  volatile int32_t* results = board.results;
  std::mt19937 random(1);
  std::normal_distribution<double> gauss(0, 20000);
  for (int64_t i = 0; i < layout.mapped_words(); i++)
    results[i] = (int32_t)gauss(random);
  if (argc == 3 && std::string(argv[1]) == "screens")
    return whole_screens(atoi(argv[2]));

  // Before: each curve reads its bins in place, averages, and turns every point into dB; the
  // drawing code then scans the floats.
  std::vector<std::vector<double>> power(CURVES, std::vector<double>(F, 1e-7));
  std::vector<std::vector<float>> values(CURVES, std::vector<float>(F));
  std::vector<double> m(F);
  float pairs[2 * 2001];
  const int64_t step = 32;  // the whole band on a plot: 1024 columns
  auto read_in_place = [&](int k) {
    const int channel = k % 2;
    for (int32_t i = 0; i < F; i++)
    {
      const int32_t b = spectrum_bin(i, F, true);
      const double re = results[layout.real_index(channel, b)];
      const double im = results[layout.imag_index(channel, b)];
      m[i] = re * re + im * im;
    }
  };
  auto average = [&](int k) {
    double* p = power[k].data();
    for (int32_t i = 0; i < F; i++)
      p[i] += 0.01 * (m[i] + 1e-7 - p[i]);
  };
  auto decibels = [&](int k) {
    for (int32_t i = 0; i < F; i++)
      values[k][i] = (float)((10 * std::log10(power[k][i]) - 131.1) + 0.0);
  };
  auto float_columns = [&](int k) {
    int n = 0;
    for (int64_t i = 0; i < F; i += step, n++)
    {
      float mn = NAN, mx = NAN;
      for (int64_t j = i; j < i + step; j++)
      {
        float x = values[k][j];
        if (!std::isfinite(x))
          continue;
        if (!(mn <= x))
          mn = x;
        if (!(mx >= x))
          mx = x;
      }
      pairs[2 * n] = mn, pairs[2 * n + 1] = mx;
    }
  };
  const double before_read = per_screen([&] {
    for (int k = 0; k < CURVES; k++)
      read_in_place(k);
  });
  const double before_average = per_screen([&] {
    for (int k = 0; k < CURVES; k++)
      average(k);
  });
  const double before_db = per_screen([&] {
    for (int k = 0; k < CURVES; k++)
      decibels(k);
  });
  const double before_minmax = per_screen([&] {
    for (int k = 0; k < CURVES; k++)
      float_columns(k);
  });

  // After: the curves themselves. Sources 0 ... 3 on channels A and B of two runs.
  std::vector<std::unique_ptr<freq2_data<float>>> curves;
  for (int k = 0; k < CURVES; k++)
    curves.push_back(std::make_unique<freq2_data<float>>(F, 4, k % SOURCES, 1, 1.0));
  auto one_run = [&](int first) {
    fft_runs_started++;
    selected_first = first;
    selected_second = first + 1;
  };
  const double after_read = per_screen([&] {
    for (int first : {0, 2})
    {
      one_run(first);
      for (int channel : {0, 1})
        sink = fft_run_magnitudes(results, layout, channel, true, F)[7];
    }
  });
  // Averaging: acquire with the copy already made (what acquire costs beyond the read).
  const double after_average = per_screen([&] {
                                 for (int first : {0, 2})
                                 {
                                   one_run(first);
                                   for (int channel : {0, 1})
                                     sink =
                                         fft_run_magnitudes(results, layout, channel, true, F)[7];
                                   for (auto& c : curves)
                                     c->acquire();
                                 }
                               }) -
                               after_read;
  const double after_columns = per_screen([&] {
    for (auto& c : curves)
    {
      c->new_data = true;
      c->process_for_drawing();
      c->column_extremes(0, F - 1, step, pairs);
    }
  });

  // Frame writing: 16 curves of 1024 columns into a browser connection's ring.
  auto connection = std::make_unique<web_socket_connection>(0, nullptr, nullptr);
  connection->ready = true;
  const double frame = per_screen([&] {
    connection->write_layer_command(WS_COMMAND_SET_CURRENT_LAYER, 3);
    for (int k = 0; k < CURVES; k++)
      connection->write_graph_data(0x00FC00FF, 1024, pairs, 0, 32, 0, F, -110, -10, 50, 50, 900,
                                   500);
    connection->write_layer_to_layer(WS_COMMAND_MOVE_LAYER_TO_LAYER, 3, 1);
    connection->graphs_acknowledged.store(connection->graphs_sent.load());
    connection->command_read.store(connection->command_write.load());
  });

  // Bus transactions of one screen's reads (two runs, both channels): the landed way, one
  // 32-bit load per word as the curves read it in place, against the copies' wide loads.
  auto transactions = [](const device_bus_counts& a, const device_bus_counts& b) {
    uint64_t n = 0;
    for (int w = 0; w < DEVICE_BUS_WIDTHS; w++)
      n += b.reads[w] - a.reads[w];
    return n;
  };
  device_bus_counts c0 = device_bus_counted();
  for (int run = 0; run < 2; run++)
    for (int channel : {0, 1})
      for (int32_t b = 0; b < F; b++)
      {
        sink = read_device_register((volatile uint32_t*)&results[layout.real_index(channel, b)]);
        sink = read_device_register((volatile uint32_t*)&results[layout.imag_index(channel, b)]);
      }
  device_bus_counts c1 = device_bus_counted();
  for (int first : {0, 2})
  {
    one_run(first);
    for (auto& c : curves)
      c->acquire();
  }
  device_bus_counts c2 = device_bus_counted();
  const uint64_t reads_before = transactions(c0, c1), reads_after = transactions(c1, c2);

  printf(
      "Stages of one screen: 16 curves of 4 sources, %d points, %lld columns each; us per "
      "screen (best of %d)\n\n",
      F, (long long)(F / step), REPEATS);
  printf("%-36s %10s %10s\n", "stage", "before", "after");
  printf("%-36s %10.0f %10.0f\n", "FFT result read", before_read, after_read);
  printf("%-36s %10.0f %10.0f\n", "averaging", before_average, after_average);
  printf("%-36s %10.0f %10s\n", "dB (every point)", before_db, "-");
  printf("%-36s %10.0f %10.0f\n", "min/max (after: with dB of extremes)", before_minmax,
         after_columns);
  printf("%-36s %10.0f %10.0f\n", "frame writing", frame, frame);
  printf("%-36s %10.0f %10.0f\n", "total",
         before_read + before_average + before_db + before_minmax + frame,
         after_read + after_average + after_columns + frame);
  printf(
      "\nFPGA reads of one screen (2 runs x 2 channels x %d bins), and at %.0f ns each on the "
      "board\n",
      F, BOARD_NS_PER_READ);
  printf("%-36s %10s %10s %10s\n", "", "one-by-one", "after", "ratio");
  printf("%-36s %10llu %10llu %10.3f\n", "bus reads per screen", (unsigned long long)reads_before,
         (unsigned long long)reads_after, (double)reads_after / (double)reads_before);
  printf("%-36s %10.1f %10.1f\n", "modelled board time of reads, ms",
         reads_before * BOARD_NS_PER_READ * 1e-6, reads_after * BOARD_NS_PER_READ * 1e-6);
  curves.clear();
  return 0;
}
