#pragma once

#include "data/base_data.h"

// An ADC's capture memory shown as it is; each trigger capture refills it. The memory is device
// memory on the board: it is read once per capture that is looked at, in wide loads, into a
// copy of the curve's own, which is what values shows.
template <typename T>
class time_data : public base_data<T>
{
 public:
  uint32_t address;
  int64_t mapped_words;
  volatile T* capture;
  int64_t copied_capture = -1;  // trigger_captures when the copy was made

  time_data(uint32_t capture_address, int32_t points);
  ~time_data() override;

  T value(int i) override;
  void process() override;

 private:
  void copy_if_stale();
};

extern template class time_data<short>;
