#include "data/cross_spectrum.h"

#include "core/fpga_addresses.h"
#include "data/fft_scheduler.h"

#include <algorithm>

// Keeps the reference power of an empty bin above zero.
static constexpr double REFERENCE_FLOOR = 1e-30;

static cross_spectrum* accumulators;

cross_spectrum* cross_spectrum::first()
{
  return accumulators;
}

cross_spectrum* cross_spectrum::use(int32_t reference, int32_t source_number, bool band1,
                                    double coefficient, int32_t num_points)
{
  cross_spectrum** tail = &accumulators;
  for (cross_spectrum* c = accumulators; c; c = c->next)
  {
    if (c->reference == reference && c->source_number == source_number && c->band1 == band1 &&
        c->coefficient == coefficient && c->num_points == num_points)
    {
      c->use_count++;
      return c;
    }
    tail = &c->next;
  }
  // A new accumulator starts with use_count 1, so this use is already counted; linking it at the
  // tail keeps the list oldest first.
  cross_spectrum* c = new cross_spectrum(reference, source_number, band1, coefficient, num_points);
  *tail = c;
  return c;
}

void cross_spectrum::release(cross_spectrum* c)
{
  if (--c->use_count > 0)
    return;
  for (cross_spectrum** p = &accumulators; *p; p = &(*p)->next)
    if (*p == c)
    {
      *p = c->next;
      break;
    }
  delete c;
}

cross_spectrum::cross_spectrum(int32_t reference_, int32_t source_, bool band1_,
                               double coefficient_, int32_t points)
    : reference(reference_),
      source_number(source_),
      band1(band1_),
      coefficient(coefficient_),
      fft_address(FFT_CONTROL_ADDRESS),
      num_points(points)
{
  fft_block = map_fft_engine();
  layout = read_fft_result_layout(fft_block);
  results = map_fft_results(layout);
  ref_power = new double[points];
  source_power = new double[points];
  cross_re = new double[points];
  cross_im = new double[points];
  restart();
}

cross_spectrum::~cross_spectrum()
{
  unmap_fft_results(results, layout);
  unmap_fft_engine(fft_block);
  delete[] ref_power;
  delete[] source_power;
  delete[] cross_re;
  delete[] cross_im;
}

void cross_spectrum::restart()
{
  update_count = 0;
  std::fill(ref_power, ref_power + num_points, REFERENCE_FLOOR);
  std::fill(source_power, source_power + num_points, REFERENCE_FLOOR);
  std::fill(cross_re, cross_re + num_points, 0.0);
  std::fill(cross_im, cross_im + num_points, 0.0);
  fft_block[FFT_AVERAGE_RESTART_WORD] = 0;
  power_count = 0;
  settled = false;
  restart_fft_selection();
}
