/*
 * Copies an ADC's device memory into an ordinary array once per trigger capture and serves the
 * curve's points from that array. Both value() and process() go through the same staleness check,
 * so whichever runs first after a capture makes the copy.
 */
#include "data/time_data.h"

#include "core/app_config.h"
#include "core/capture_memory.h"
#include "core/hwalloc.h"
#include "core/trigger.h"
#include "data/fft_engine.h"
#include "platform/device_memory.h"

template <typename T>
time_data<T>::time_data(uint32_t capture_address, int32_t points)
    : base_data<T>(points), address(capture_address)
{
  this->owns_values = true;
  this->direct_access = true;
  const int32_t per_clock = current_config.adc_points_per_clock;
  const int32_t slot = power_of_two_at_least(per_clock);
  // A count of 12 per clock sits in slots of 16, so the base class needs both numbers.
  if (slot != per_clock)
  {
    this->points_per_slot = per_clock;
    this->slot_size = slot;
  }
  mapped_words = capture_memory_words(points, per_clock);
  capture = hwalloc<T>(address, mapped_words);
  this->values = new T[(size_t)mapped_words]();
  time_curves_alive++;
}

template <typename T>
time_data<T>::~time_data()
{
  hwfree(capture, (size_t)mapped_words * sizeof(T));
  time_curves_alive--;
}

template <typename T>
void time_data<T>::copy_if_stale()
{
  if (copied_capture == trigger_captures)
    return;
  // Noted before the read: a capture counted during the read makes the next call copy again.
  copied_capture = trigger_captures;
  static_assert(sizeof(T) == 2, "capture memories hold 16-bit samples");
  read_device_halfwords((uint16_t*)this->values, (volatile const uint16_t*)capture,
                        (size_t)mapped_words);
}

template <typename T>
T time_data<T>::value(int i)
{
  copy_if_stale();
  return base_data<T>::value(i);
}

template <typename T>
void time_data<T>::process()
{
  copy_if_stale();
}

template class time_data<short>;
