#pragma once
// The window of one measurement: title, plot area with grid and curves, tick
// and unit labels on both axes, status lines from the curves. It owns its
// curve data and lets the user zoom and pan each axis with mouse, wheel and
// fingers.

#include <cstdint>

#include "data/base_data.h"
#include "graph/graph_markers.h"
#include "toolkit/multiwindow.h"
#include "toolkit/subpanel.h"
#include "toolkit/widgets/hotspot.h"

class graph_data_base;
class graph;

// Figures worked out from a graph's curves and shown in its status lines, refreshed each frame
// after the curves are drawn.
class graph_readout
{
 public:
  virtual void refresh(graph& g) = 0;
  virtual ~graph_readout() = default;
};

constexpr color GRAPH_BACKGROUND = 0x2945;
constexpr color GRAPH_PLOT_BACKGROUND = 0x2104;
constexpr color GRAPH_TICK_COLOR = 0xC638;
constexpr color GRAPH_MINOR_GRID_COLOR = 0x4228;
constexpr color GRAPH_MAJOR_GRID_COLOR = 0x6B6D;
constexpr color GRAPH_BORDER_COLOR = 0x9CF3;

constexpr int GRAPH_MAX_STATUS_TEXTS = 13;
// Curves of a graph: up to 13 sources, and the fitted line of phase and group delay.
constexpr int GRAPH_MAX_CURVES = 14;
// Most labels an axis can get: 21 by the step rule, one more where the ends
// fall between multiples, and room for rounding.
constexpr int GRAPH_MAX_TICKS = 24;

// Tick labels and grid of one axis.
struct graph_ticks
{
  int count = 0;
  double values[GRAPH_MAX_TICKS] = {};  // first and last are the view's ends
  bool shown[GRAPH_MAX_TICKS] = {};
  char text[GRAPH_MAX_TICKS][50] = {};
  int widest = 0;  // pixels, at the tick font
  double minor_step = 0;
  double first_minor = 0;
};

class graph : public multiwindow, public curve_graph
{
 public:
  subpanel* plot_area = nullptr;  // owned; parent is this graph
  double* xmin_store = nullptr;   // the configuration's view, kept up to date; may be null
  double* xmax_store = nullptr;
  hotspot<graph>* plot_hotspot;
  hotspot<graph>* x_axis_hotspot;
  hotspot<graph>* y_axis_hotspot;
  color* colors;  // owned, MAX_COLORS entries; text colours and curve k in entry k
  char title[200];
  char x_label[200];
  char y_label[200];
  const char* status_texts[GRAPH_MAX_STATUS_TEXTS] = {};  // null-terminated; not owned
  graph_data_base* data;                                  // owned
  graph_readout* readout = nullptr;                       // owned; may be null
  graph_markers markers;                                  // kept in the setup once made from one
  const char* curve_labels[GRAPH_MAX_CURVES] = {};        // not owned; what exports call them
  int32_t num_curves;
  int32_t num_points;
  double view_xmin = 0, view_xmax = 1, view_ymin = 0, view_ymax = 1;
  double home_xmin, home_xmax, home_ymin, home_ymax;
  double data_ymax, data_ymin;
  graph_ticks x_ticks;
  graph_ticks y_ticks;

  bool title_enabled = true, x_label_enabled = true, y_label_enabled = true;
  bool title_shown = true, x_label_shown = true, y_label_shown = true;
  bool x_ticks_shown = true, y_ticks_shown = true;
  int title_font = 25, label_font = 20, tick_font = 15;
  int plot_left = 0, plot_top = 0, plot_right = 10, plot_bottom = 10;
  int title_bottom = 0, x_label_bottom = 0, x_ticks_bottom = 0;
  int y_label_x = 0, y_ticks_right = 0;

  int32_t redraw_countdown = 0;
  char warning_text[200] = {};

  // The strip between the title and the plot that holds the status lines, so they never cover
  // a curve or an axis label: rows laid out for, and frames the lines have needed fewer.
  int32_t status_rows = 0;
  int32_t status_rows_laid = 0;  // as many as fit in a third of the graph
  int32_t status_rows_spare_frames = 0;
  int status_strip_top = 0;

  // Gesture state: values under the pointer or the two fingers at the press.
  double grab_x = 0, grab_y = 0;
  double pinch_x1 = 0, pinch_x2 = 0, pinch_y1 = 0, pinch_y2 = 0;
  bool pinch_on_x = false, pinch_on_y = false;
  bool panning = false;
  // The last press on an axis strip (0 x, 1 y, -1 none), to know a double click or tap.
  int strip_press_axis = -1;
  int64_t strip_press_us = 0;
  point strip_press_at = {0, 0};

  graph(graph_data_base* data, const char* title, const char* x_label, const char* y_label,
        double xmin, double xmax, double ymin, double ymax);
  ~graph() override;

  void draw() override;              // layout
  void update() override;            // everything but the curves
  void draw_touch_hints() override;  // curves and status texts, every frame
  void tick() override;

  // What the curves ask of the graph showing them.
  void curve_view_x(double* xmin, double* xmax) override;
  double curve_x_data_start() override;
  double curve_x_data_step() override;
  void curve_adopt_view_x(double xmin, double xmax) override;
  void curve_post_status(const char* text) override;

  bool set_x_range(bool force, double a, double b);
  bool set_y_range(bool force, double a, double b);
  void auto_y_range();
  // The whole of the data in x (a spectrum's band at the current rate, a time graph's capture).
  void full_span();

  int plot_width() const { return plot_right - plot_left; }
  int plot_height() const { return plot_bottom - plot_top; }
  // Data values under a pixel of the plot rectangle.
  double x_at(double px) const;
  double y_at(double py) const;
  // Event position relative to the plot rectangle.
  double plot_px(const event* e, int finger) const;
  double plot_py(const event* e, int finger) const;

  // Choice of tick labels for the current view and graph size.
  void choose_x_ticks();
  void choose_y_ticks();

 private:
  void lay_out_horizontally(int wx, int wy);
  void lay_out_vertically();
  void ensure_plot_area();
  void draw_status_lines();
};

// Frames the status lines must need fewer rows before the strip shrinks: a readout whose width
// or line count flickers does not move the plot every frame.
constexpr int32_t GRAPH_STATUS_SHRINK_FRAMES = 60;
// A view reaches this fraction of the data's x extent past either end, no farther.
constexpr double GRAPH_X_MARGIN = 0.05;
// Two presses on an axis strip this close in time and place are a double click or tap.
constexpr int64_t GRAPH_DOUBLE_TAP_US = 400000;
constexpr int GRAPH_DOUBLE_TAP_PIXELS = 20;

// The graphs on screen by the number of their entry in "Graph Setup" ("Graph N"), as "Go to
// Graphs" made them; a graph leaves when it is deleted. Main thread only.
constexpr int GRAPH_MAX_NUMBERED = 64;
extern graph* numbered_graphs[GRAPH_MAX_NUMBERED];
// The entry of number N went and the ones after it moved up: their graphs follow, and the
// graph of the deleted entry, still shown until the next "Go to Graphs", has no number.
void drop_numbered_graph(int number);

// Step 1 of tick choice: the smallest power of ten not below v (1 for a v that is not a
// positive finite number).
double power_of_ten_not_below(double v);

// The hotspot handlers of the three areas.
bool graph_x_axis_handler(hotspot<graph>* spot, event* e, void* argument);
bool graph_y_axis_handler(hotspot<graph>* spot, event* e, void* argument);
bool graph_plot_handler(hotspot<graph>* spot, event* e, void* argument);
// A one-finger tap or left click on the plot area, at its release.
void graph_plot_tap(hotspot<graph>* spot);
