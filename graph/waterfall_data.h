#pragma once
// A waterfall: the spectrum of one source over time. Each new spectrum is reduced to the plot's
// columns (the strongest bin of each column) and the strongest of those gathered over a row's
// time becomes a row; rows scroll down from the top of the plot and keep the x mapping they
// were made with. Levels come from the graph's y range, which is the colour scale.

#include <cstdint>
#include <vector>

#include "data/freq2_data.h"
#include "toolkit/waterfall_picture.h"
#include "graph/graph_data.h"

// Rows are at least this far apart; spectra that come quicker are gathered into one row.
constexpr int64_t WATERFALL_ROW_PERIOD_US = 50000;
// Rows the automatic range looks at, newest first, and the share of their values it puts
// below the bottom of the colour scale (the noise floor then reads as the darkest colour).
constexpr int WATERFALL_RANGE_ROWS = 20;
constexpr double WATERFALL_RANGE_FLOOR_SHARE = 0.1;
// Steps of the colour bar (fewer on a short plot): the map shows no banding at this many.
constexpr int WATERFALL_BAR_BANDS = 128;
// The graph's text colour entry of the status line: white.
constexpr int WATERFALL_STATUS_COLOR = 8;

class waterfall_data : public graph_data_base
{
 public:
  freq2_data<float>* spectrum;  // owned
  graph* owner = nullptr;       // the graph that shows it: its view maps the columns
  int32_t id;                   // unique in the process
  int64_t row_period_us = WATERFALL_ROW_PERIOD_US;
  int32_t seen_updates = 0;

  // The held rows: a ring of `height` rows of `width` columns; row r made at times[r] (µs of
  // the time of day) with column j at x = x_starts[r] + j * x_steps[r].
  int32_t width = 0, height = 0;
  std::vector<float> values;  // as the curve holds them (before y_scale_factor); NaN: nothing
  std::vector<uint8_t> levels;
  std::vector<int64_t> times;
  std::vector<double> x_starts, x_steps;
  int32_t newest = 0, rows_held = 0, generation = 0;
  int64_t rows_made = 0;

  // The row being gathered.
  std::vector<float> pending;
  bool pending_any = false;
  double pending_x_start = 0, pending_x_step = 0;
  int64_t last_row_us = 0;

  char status[120] = {};

  waterfall_data(freq2_data<float>* spectrum, int32_t type, double x_data_start, double x_data_step,
                 double y_scale_factor);
  ~waterfall_data() override;

  void acquire() override;
  void reset() override { spectrum->reset(); }
  void draw(graph& g) override;
  void get_y_range(double* ymin, double* ymax) override;
  float point_value(int k, int i) override;
  int side_bar_width(int tick_font) override;
  void draw_side_bar(graph& g, int x) override;
  bool takes_markers() const override { return false; }

  // A new spectrum of the curve, taken at `now_us` (tests call it with their own times).
  void take_spectrum(int64_t now_us);
  // The plot is now w x h pixels: the held rows are made again for it.
  void resize(int32_t w, int32_t h);
  // The held rows as a display gets them, at that place.
  waterfall_picture picture(float left, float top) const;
  // Ring row of the row `age` rows older than the newest.
  int32_t ring_row(int age) const { return (newest - age + height) % height; }
  // Milliseconds from row to row over the held rows (the row period while fewer than two).
  double ms_per_row() const;

 private:
  void commit_row(int64_t now_us);
  void level_row(int32_t r);
  void colour_scale(float* lo, float* hi) const;
};
