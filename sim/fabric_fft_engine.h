#pragma once

#include "sim/fabric_analog.h"
#include "sim/fabric_bench.h"
#include "sim/fabric_memory.h"

#include <condition_variable>
#include <fftw3.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The FFT engine: on each start, a fresh snapshot of the two selected inputs, each windowed and
// transformed (2F points, real), F bins of each written as int32 real and imaginary parts into
// the result memory, then status 3.
//
// Scaling: a full-scale sine (amplitude 32767) centred on a bin gives the magnitude
// 10^(131.1 / 20), which the program's offset of 131.1 dB shows as 0 dBFS. The window is the
// five-term flat top, so a sine between bins reads the same within 0.02 dB; its equivalent
// noise bandwidth is WINDOW_NOISE_BINS bins.
class fabric_fft_engine
{
 public:
  static constexpr double FULL_SCALE_DB = 131.1;
  static constexpr double WINDOW[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947,
                                       0.006947368};
  static const double WINDOW_NOISE_BINS;

  // How often the fast engine computes each input's spectrum afresh.
  static constexpr int64_t FAST_REFRESH_NS = 50000000;

  fabric_fft_engine(const fabric_memory& memory, const fabric_bench& bench, fabric_analog& analog);
  ~fabric_fft_engine();
  fabric_fft_engine(const fabric_fft_engine&) = delete;
  fabric_fft_engine& operator=(const fabric_fft_engine&) = delete;

  // Writes the engine's layout registers, as a freshly loaded design has them.
  void load();
  // Takes a start if the program has written one (the control word reads 0 again once taken,
  // so no start is lost however soon the next follows) and runs it. True when it ran.
  bool step(const fabric_analog::inputs& in, int64_t first_sample);
  // One computation of the selected inputs.
  void run(const fabric_analog::inputs& in, int64_t first_sample);
  // A start written while the simulator is busy elsewhere (a capture takes milliseconds) drops
  // the last run's "complete" at once, as the engine's own reset by the start does; otherwise
  // the program would read that run's results as the new sources'. Called from a thread of its
  // own, often.
  void drop_status_on_start();

  int bins_per_row() const { return points; }
  int rows() const { return rows_count; }

 private:
  std::mutex status_lock;  // between a run's status and the start watch
  const fabric_memory& memory;
  const fabric_bench& bench;
  fabric_analog& analog;
  int bins;    // F
  int length;  // 2F
  int points, rows_count, points_slots, rows_slots;
  double scale;
  double* samples = nullptr;
  // The transform runs in single precision: its rounding lies some 130 dB below full scale,
  // far under any noise floor the bench can set, at half the cost.
  float* window = nullptr;
  float* windowed = nullptr;
  fftwf_complex* spectrum = nullptr;
  fftwf_plan forward = nullptr;

  void transform_into(int code, volatile int32_t* block);
  int block_words() const { return 2 * rows_slots * points_slots; }

  // The fast engine (bench.fast_fft): one result block per input code, computed ahead by a worker
  // of its own (its own bench signals and transform) and copied into the result memory as a run
  // starts.
  struct fast_cache
  {
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<int32_t> blocks[16];
    int64_t refreshed_ns[16] = {};
    fabric_analog::inputs in = {};
    int64_t first_sample = 0;
    std::unique_ptr<fabric_analog> analog;
    std::unique_ptr<fabric_fft_engine> engine;
    std::thread worker;
  };
  std::unique_ptr<fast_cache> fast;
  void run_fast(const fabric_analog::inputs& in, int64_t first_sample);
  void serve_from_cache(int code, volatile int32_t* block, const fabric_analog::inputs& in,
                        int64_t first_sample, bool* begun);
  void refresh_ahead();
};
