#include "sim/fabric_fft_engine.h"

#include "sim/fabric_layout.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fl = fabric_layout;

namespace {

constexpr double PI = 3.14159265358979323846;

int power_of_two_at_least(int n)
{
  int p = 1;
  while (p < n)
    p *= 2;
  return p;
}

constexpr double MEASURE_LIMIT_S = 2;

double window_noise_bins()
{
  const double* a = fabric_fft_engine::WINDOW;
  double square = a[0] * a[0];
  for (int k = 1; k < 5; k++)
    square += a[k] * a[k] / 2;
  return square / (a[0] * a[0]);
}

// Measuring the fastest transform takes seconds; what was measured once on this machine is kept
// for the next fabric in the user's cache ("$XDG_CACHE_HOME/qev", else "~/.cache/qev"), one file
// per processor type: another's wisdom does not apply here, and an emulated arm64 fabric sharing
// the file with a native one would overwrite it at every start.
std::string wisdom_path()
{
  const char* cache = getenv("XDG_CACHE_HOME");
  std::string dir;
  if (cache && cache[0] == '/')
    dir = cache;
  else if (const char* home = getenv("HOME"); home && home[0] == '/')
    dir = std::string(home) + "/.cache";
  else
    return "";
  mkdir(dir.c_str(), 0700);
  dir += "/qev";
  mkdir(dir.c_str(), 0700);
  struct utsname machine;
  if (uname(&machine) != 0)
    return "";
  return dir + "/fftw-single-wisdom-" + machine.machine;
}

fftwf_plan measured_plan(int length, float* in, fftwf_complex* out)
{
  std::string path = wisdom_path();
  if (!path.empty())
    fftwf_import_wisdom_from_filename(path.c_str());
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(length, in, out, FFTW_MEASURE | FFTW_WISDOM_ONLY);
  if (plan)
    return plan;
  // Bounded: the fabric answers only once planned, and under emulation a full measurement takes
  // minutes.
  fftwf_set_timelimit(MEASURE_LIMIT_S);
  plan = fftwf_plan_dft_r2c_1d(length, in, out, FFTW_MEASURE);
  if (!path.empty())
  {
    // Replaced whole, so a fabric starting meanwhile never reads half of it.
    std::string temporary = path + "." + std::to_string(getpid());
    if (fftwf_export_wisdom_to_filename(temporary.c_str()))
      rename(temporary.c_str(), path.c_str());
    else
      unlink(temporary.c_str());
  }
  return plan;
}

}  // namespace

const double fabric_fft_engine::WINDOW_NOISE_BINS = window_noise_bins();

fabric_fft_engine::fabric_fft_engine(const fabric_memory& memory, const fabric_bench& bench,
                                     fabric_analog& analog)
    : memory(memory), bench(bench), analog(analog)
{
  bins = bench.fft_size;
  length = 2 * bins;
  points = bench.points_per_clock;
  rows_count = (bins + points - 1) / points;
  points_slots = power_of_two_at_least(points);
  rows_slots = power_of_two_at_least(rows_count);
  scale = std::pow(10.0, FULL_SCALE_DB / 20) / (FULL_SCALE * bins * WINDOW[0]);
  samples = fftw_alloc_real((size_t)length);
  window = fftwf_alloc_real((size_t)length);
  windowed = fftwf_alloc_real((size_t)length);
  spectrum = fftwf_alloc_complex((size_t)bins + 1);
  for (int n = 0; n < length; n++)
  {
    double x = 2 * PI * n / length;
    window[n] = (float)(WINDOW[0] - WINDOW[1] * std::cos(x) + WINDOW[2] * std::cos(2 * x) -
                        WINDOW[3] * std::cos(3 * x) + WINDOW[4] * std::cos(4 * x));
  }
  forward = measured_plan(length, windowed, spectrum);
}

fabric_fft_engine::~fabric_fft_engine()
{
  if (fast)
  {
    {
      std::lock_guard<std::mutex> hold(fast->lock);
      fast->stopping = true;
    }
    fast->wake.notify_one();
    fast->worker.join();
  }
  fftwf_destroy_plan(forward);
  fftw_free(samples);
  fftwf_free(window);
  fftwf_free(windowed);
  fftwf_free(spectrum);
}

void fabric_fft_engine::load()
{
  uint32_t base = fl::FFT_ENGINE;
  memory.word(base + fl::FFT_RESULT_OFFSET) = fl::FFT_RESULT_OFFSET_VALUE;
  memory.word(base + fl::FFT_BINS_PER_ROW) = (uint32_t)points;
  memory.word(base + fl::FFT_ROWS) = (uint32_t)rows_count;
  memory.word(base + fl::FFT_BLOCKS_A) = 1;
  memory.word(base + fl::FFT_BLOCKS_B) = 1;
  memory.word(base + fl::FFT_STATUS) = 0;
}

void fabric_fft_engine::transform_into(int code, volatile int32_t* block)
{
  if (code < 0 || code > 15)
  {
    for (int i = 0; i < 2 * rows_slots * points_slots; i++)
      block[i] = 0;
    return;
  }
  analog.render(code, samples);
  for (int n = 0; n < length; n++)
    windowed[n] = (float)samples[n] * window[n];
  fftwf_execute(forward);
  auto word = [this](float v) {
    double s = (double)v * scale;
    s = s < 2147483647.0 ? s : 2147483647.0;
    s = s > -2147483648.0 ? s : -2147483648.0;
    return (int32_t)((s + 6755399441055744.0) - 6755399441055744.0);  // to the nearest
  };
  for (int r = 0; r < rows_count; r++)
  {
    volatile int32_t* row = block + (size_t)r * 2 * points_slots;
    for (int c = 0; c < points; c++)
    {
      int b = r * points + c;
      bool bin = b < bins;
      row[c] = bin ? word(spectrum[b][0]) : 0;
      row[points_slots + c] = bin ? word(spectrum[b][1]) : 0;
    }
  }
}

void fabric_fft_engine::run(const fabric_analog::inputs& in, int64_t first_sample)
{
  uint32_t base = fl::FFT_ENGINE;
  uint32_t results = base + fl::FFT_RESULT_OFFSET_VALUE;
  uint32_t block_words = 2u * (uint32_t)rows_slots * (uint32_t)points_slots;
  int a = (int)memory.word(fl::FFT_A_SELECT);
  int b = (int)memory.word(fl::FFT_B_SELECT);
  if (bench.fast_fft)
    return run_fast(in, first_sample);
  analog.begin(in, first_sample, length);
  transform_into(a, (volatile int32_t*)&memory.word(results));
  if (b == a)
  {
    // One input on both channels: the same snapshot in both blocks.
    volatile int32_t* from = (volatile int32_t*)&memory.word(results);
    volatile int32_t* to = (volatile int32_t*)&memory.word(results + 4 * block_words);
    for (uint32_t i = 0; i < block_words; i++)
      to[i] = from[i];
    return;
  }
  transform_into(b, (volatile int32_t*)&memory.word(results + 4 * block_words));
}

namespace {

int64_t monotonic_ns()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

}  // namespace

void fabric_fft_engine::run_fast(const fabric_analog::inputs& in, int64_t first_sample)
{
  if (!fast)
  {
    fast = std::make_unique<fast_cache>();
    fast->analog = std::make_unique<fabric_analog>(bench);
    fast->engine = std::make_unique<fabric_fft_engine>(memory, bench, *fast->analog);
    // The worker's signals plan their transforms here, on this thread: FFTW's planner is not
    // to be used from two threads at once.
    fast->analog->begin(in, first_sample, length);
    fast->worker = std::thread([this] { refresh_ahead(); });
  }
  uint32_t results = fl::FFT_ENGINE + fl::FFT_RESULT_OFFSET_VALUE;
  const int a = (int)memory.word(fl::FFT_A_SELECT);
  const int b = (int)memory.word(fl::FFT_B_SELECT);
  {
    std::lock_guard<std::mutex> hold(fast->lock);
    fast->in = in;
    fast->first_sample = first_sample;
  }
  // An input seen for the first time is computed now, from the same snapshot as its partner.
  bool begun = false;
  serve_from_cache(a, (volatile int32_t*)&memory.word(results), in, first_sample, &begun);
  serve_from_cache(b, (volatile int32_t*)&memory.word(results + 4 * (uint32_t)block_words()), in,
                   first_sample, &begun);
  fast->wake.notify_one();
}

void fabric_fft_engine::serve_from_cache(int code, volatile int32_t* block,
                                         const fabric_analog::inputs& in, int64_t first_sample,
                                         bool* begun)
{
  if (code < 0 || code > 15)
    return transform_into(code, block);
  std::unique_lock<std::mutex> hold(fast->lock);
  std::vector<int32_t>& cached = fast->blocks[code];
  if (cached.empty())
  {
    hold.unlock();
    if (!*begun)
      analog.begin(in, first_sample, length);
    *begun = true;
    std::vector<int32_t> fresh((size_t)block_words());
    transform_into(code, fresh.data());
    hold.lock();
    if (cached.empty())
    {
      cached.swap(fresh);
      fast->refreshed_ns[code] = monotonic_ns();
    }
  }
  const int32_t* from = cached.data();
  for (int i = 0; i < block_words(); i++)
    block[i] = from[i];
}

// The worker: the input whose spectrum is oldest is computed afresh, one at a time, each at most
// every FAST_REFRESH_NS.
void fabric_fft_engine::refresh_ahead()
{
  std::unique_lock<std::mutex> hold(fast->lock);
  std::vector<int32_t> fresh((size_t)block_words());
  while (!fast->stopping)
  {
    int oldest = -1;
    for (int code = 0; code < 16; code++)
      if (!fast->blocks[code].empty() &&
          (oldest < 0 || fast->refreshed_ns[code] < fast->refreshed_ns[oldest]))
        oldest = code;
    const int64_t now = monotonic_ns();
    if (oldest < 0 || now - fast->refreshed_ns[oldest] < FAST_REFRESH_NS)
    {
      int64_t wait =
          oldest < 0 ? FAST_REFRESH_NS : FAST_REFRESH_NS - (now - fast->refreshed_ns[oldest]);
      fast->wake.wait_for(hold, std::chrono::nanoseconds(wait));
      continue;
    }
    fabric_analog::inputs in = fast->in;
    int64_t first_sample = fast->first_sample;
    hold.unlock();
    fast->analog->begin(in, first_sample, length);
    fast->engine->transform_into(oldest, fresh.data());
    hold.lock();
    fast->blocks[oldest].swap(fresh);
    fast->refreshed_ns[oldest] = monotonic_ns();
    if (fresh.size() != (size_t)block_words())
      fresh.assign((size_t)block_words(), 0);
  }
}

bool fabric_fft_engine::step(const fabric_analog::inputs& in, int64_t first_sample)
{
  uint32_t* control = (uint32_t*)&memory.word(fl::FFT_ENGINE + fl::FFT_CONTROL);
  if (__atomic_load_n(control, __ATOMIC_ACQUIRE) != 1)
    return false;
  std::lock_guard<std::mutex> hold(status_lock);
  // The status drops before the start is taken, so no one sees a taken start with the last
  // run's status.
  volatile uint32_t& status = memory.word(fl::FFT_ENGINE + fl::FFT_STATUS);
  status = 0;
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  uint32_t one = 1;
  if (!__atomic_compare_exchange_n(control, &one, 0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return false;  // the program is between its 0 and its 1; the next poll takes the start
  run(in, first_sample);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  status = fl::FFT_COMPLETE;
  return true;
}

void fabric_fft_engine::drop_status_on_start()
{
  uint32_t* control = (uint32_t*)&memory.word(fl::FFT_ENGINE + fl::FFT_CONTROL);
  if (__atomic_load_n(control, __ATOMIC_ACQUIRE) != 1)
    return;
  std::lock_guard<std::mutex> hold(status_lock);
  // Still not taken (a run in between would have cleared the control word).
  if (__atomic_load_n(control, __ATOMIC_ACQUIRE) == 1)
    memory.word(fl::FFT_ENGINE + fl::FFT_STATUS) = 0;
}
