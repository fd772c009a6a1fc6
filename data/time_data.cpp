/*
 * Lets a curve read an ADC's capture memory in place: the constructor maps it, the destructor
 * unmaps it, and both keep the count of live time curves.
 */
#include "data/time_data.h"

#include "core/app_config.h"
#include "core/capture_memory.h"
#include "core/hwalloc.h"
#include "core/trigger.h"
#include "data/fft_engine.h"

template <typename T>
time_data<T>::time_data(uint32_t capture_address, int32_t points)
    : base_data<T>(points), address(capture_address)
{
  this->owns_values = false;
  this->direct_access = true;
  // The fabric writes the memory between draws; reads go through the mapping each time.
  const int32_t per_clock = current_config.adc_points_per_clock;
  // Samples sit in power-of-two slots, so 6 points per clock would occupy slots of 8.
  const int32_t slot = power_of_two_at_least(per_clock);
  if (slot != per_clock)
  {
    this->points_per_slot = per_clock;
    this->slot_size = slot;
  }
  mapped_words = capture_memory_words(points, per_clock);
  this->values = const_cast<T*>(hwalloc<T>(address, mapped_words));
  time_curves_alive++;
}

template <typename T>
time_data<T>::~time_data()
{
  // mapped_words counts elements, while hwfree is given bytes.
  hwfree(this->values, (size_t)mapped_words * sizeof(T));
  time_curves_alive--;
}

template class time_data<short>;
