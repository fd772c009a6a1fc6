#pragma once

#include "data/base_data.h"

class cross_spectrum;

// The curve an xfer_data writes its fitted line into; it never widens the automatic y range.
template <typename T>
class xfer_data_interp : public base_data<T>
{
 public:
  explicit xfer_data_interp(int32_t points);
  void get_y_range(double* ymin, double* ymax) override;
};

// One transfer function between a reference source and a source, from their shared cross
// spectrum: magnitude, phase residual or group delay, with the average delay of the usable
// phase run in the middle of the view.
template <typename T>
class xfer_data : public base_data<T>
{
 public:
  char status_text[200] = {};
  int32_t reference;
  int32_t source_number;
  int32_t type;
  float y_scale;
  double avg_slope = 0;  // cycles per bin over the good run
  double* phase;
  double* slope;
  double* badness;
  uint8_t* bad;
  int32_t process_count = 0;
  bool band1;
  cross_spectrum* spectrum;
  int32_t seen_update = 0;
  double last_view_xmin = 0;
  double last_view_xmax = 0;
  xfer_data_interp<T>* fit_curve;
  bool posted_no_signal = false;

  xfer_data(int32_t points, int32_t averaging, int32_t reference, int32_t source, int32_t type,
            xfer_data_interp<T>* fit, double y_scale_factor);
  ~xfer_data() override;

  void acquire() override;
  void process() override;
  void reset() override;
  void get_y_range(double* ymin, double* ymax) override;

  // The bin spacing in MHz that turns phase slopes into delays.
  static double delay_bin_mhz();

 private:
  void visible_window(int32_t* first, int32_t* last);
  bool signal_in_view(int32_t lo, int32_t hi);
  void local_slopes();
  void classify_points();
  void group_delay();
  void phase_residual(int32_t a, double reference_phase);
};

extern template class xfer_data_interp<float>;
extern template class xfer_data<float>;
