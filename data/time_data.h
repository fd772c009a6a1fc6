#pragma once

#include "data/base_data.h"

// An ADC's capture memory shown as it is; each trigger capture refills it.
template <typename T>
class time_data : public base_data<T>
{
 public:
  uint32_t address;
  int64_t mapped_words;

  time_data(uint32_t capture_address, int32_t points);
  ~time_data() override;
};

extern template class time_data<short>;
