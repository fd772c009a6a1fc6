#include "graph/graph.h"

#include <algorithm>
#include <cstring>

#include "data/fft_engine.h"
#include "data/graph_types.h"
#include "graph/graph_data.h"

namespace {

// Colour entry of the stale-data line: after the curves', the reference's (12) and the
// title's (13).
constexpr int STALE_DATA_COLOR_INDEX = 14;
constexpr color STALE_DATA_COLOR = 0xFFE0;
constexpr char STALE_DATA_TEXT[] =
    "\x18"
    "Data stale: the FFT engine is not completing";
static_assert(STALE_DATA_TEXT[0] == 10 + STALE_DATA_COLOR_INDEX);

const color initial_colors[9] = {0xF800, 0x07E0, 0x021F, 0xFC60, 0x07FF,
                                 0xF81F, 0xFFE0, 0x2104, 0xFFFF};

// Writes at most 99 characters and a zero byte, so the target needs 100 bytes; longer labels are
// cut and null becomes an empty text.
void copy_label(char* to, const char* from)
{
  snprintf(to, 100, "%s", from ? from : "");
}

}  // namespace

graph* numbered_graphs[GRAPH_MAX_NUMBERED];

// Dropping 2 moves entry 3 to 2, 4 to 3 and so on, then empties the last slot. The graph itself is
// not deleted, and a number out of range is ignored.
void drop_numbered_graph(int number)
{
  if (number < 0 || number >= GRAPH_MAX_NUMBERED)
    return;
  // The ranges overlap, which std::copy allows here because the target starts before the source.
  std::copy(numbered_graphs + number + 1, numbered_graphs + GRAPH_MAX_NUMBERED,
            numbered_graphs + number);
  numbered_graphs[GRAPH_MAX_NUMBERED - 1] = nullptr;
}

graph::graph(graph_data_base* data, const char* title, const char* x_label, const char* y_label,
             double xmin, double xmax, double ymin, double ymax)
    : multiwindow(GRAPH_BACKGROUND), colors(new color[MAX_COLORS]()), data(data)
{
  for (int i = 0; i < 9; i++)
    colors[i] = initial_colors[i];
  colors[STALE_DATA_COLOR_INDEX] = STALE_DATA_COLOR;
  copy_label(this->title, title);
  copy_label(this->x_label, x_label);
  copy_label(this->y_label, y_label);
  num_curves = data->num_curves;
  num_points = data->num_points;
  home_xmin = xmin;
  home_xmax = xmax;
  home_ymin = ymin;
  home_ymax = ymax;
  data_ymin = ymin;
  data_ymax = ymax;
  if (ymin == ymax)
  {
    data_ymin = ymin - 1;
    data_ymax = ymin + 1;
  }
  plot_hotspot = new hotspot<graph>(this, graph_plot_handler, nullptr, true);
  x_axis_hotspot = new hotspot<graph>(this, graph_x_axis_handler, nullptr, false);
  y_axis_hotspot = new hotspot<graph>(this, graph_y_axis_handler, nullptr, false);
  add(plot_hotspot, true);
  add(x_axis_hotspot, true);
  add(y_axis_hotspot, true);

  set_x_range(true, xmin, xmax);
  if (ymin == ymax)
  {
    data->get_y_range(&data_ymin, &data_ymax);
    set_y_range(true, 0, 0);
  }
  else
  {
    set_y_range(true, ymin, ymax);
  }
}

graph::~graph()
{
  // Only this graph's slot is emptied; the others keep their numbers.
  for (graph*& g : numbered_graphs)
    if (g == this)
      g = nullptr;
  delete plot_area;
  plot_area = nullptr;
  delete[] colors;
  colors = nullptr;
  delete readout;  // it reads the curves
  readout = nullptr;
  delete data;
  data = nullptr;
}

void graph::tick()
{
  data->acquire();
}

void graph::curve_view_x(double* xmin, double* xmax)
{
  *xmin = view_xmin;
  *xmax = view_xmax;
}

double graph::curve_x_data_start()
{
  return data->x_data_start;
}

double graph::curve_x_data_step()
{
  return data->x_data_step;
}

// Another graph of the same measurement moved: follow it without the range rules, which it
// has already been through.
void graph::curve_adopt_view_x(double xmin, double xmax)
{
  // The home range is left alone; only the view and the configuration's copy follow.
  view_xmin = xmin;
  view_xmax = xmax;
  if (xmin_store)
    *xmin_store = xmin;
  if (xmax_store)
    *xmax_store = xmax;
  request_redraw();
}

void graph::curve_post_status(const char* text)
{
  status_texts[0] = text;
}

void graph::auto_y_range()
{
  data->get_y_range(&data_ymin, &data_ymax);
  set_y_range(true, 0, 0);
  request_redraw();
}

// Exactly the data's ends, unrounded: a band shows as 0 ... 2457.6 MHz, not 0 ... 2460.
void graph::full_span()
{
  double s = data->x_data_start, step = data->x_data_step;
  set_x_range(true, s, s + step * num_points);
  view_xmin = std::min(s, s + step * num_points);
  view_xmax = std::max(s, s + step * num_points);
  if (xmin_store)
    *xmin_store = view_xmin;
  if (xmax_store)
    *xmax_store = view_xmax;
  request_redraw();
}

// A view from 0 to 100 over 200 pixels puts pixel 50 at 25. Positions outside the plot
// extrapolate.
double graph::x_at(double px) const
{
  return view_xmin + (view_xmax - view_xmin) / plot_width() * px;
}

// Rows count downwards, so row 0 is view_ymax: with a view from -10 to 10 over 100 rows, row 25
// gives 5.
double graph::y_at(double py) const
{
  return view_ymax + (view_ymin - view_ymax) / plot_height() * py;
}

// In doubles: a browser may send any 32-bit position.
double graph::plot_px(const event* e, int finger) const
{
  // With an origin of 200 and plot_left of 60, position 350 becomes 90.
  return (double)e->position[finger].x - (absolute_origin().x + plot_left);
}

double graph::plot_py(const event* e, int finger) const
{
  return (double)e->position[finger].y - (absolute_origin().y + plot_top);
}

// A move keeps the subpanel, but a change of size replaces it, so pointers to the old one must not
// be kept.
void graph::ensure_plot_area()
{
  int w = plot_width(), h = plot_height();
  if (plot_area && plot_area->width == w && plot_area->height == h)
  {
    plot_area->x_offset = plot_left;
    plot_area->y_offset = plot_top;
    return;
  }
  delete plot_area;
  plot_area = new subpanel(this, plot_left, plot_top, w, h);
}

// Curves, then the status lines of the curves, every frame.
void graph::draw_touch_hints()
{
  if (redraw_countdown > 0)
  {
    redraw_countdown--;
    if (redraw_countdown == 0)
      request_redraw();
  }
  if (plot_area && parent)
  {
    plot_area->parent = this;
    data->draw(*this);
    // A graph whose sources are in the wrong zone shows none of their figures either.
    if (warning_text[0])
    {
      status_texts[0] = nullptr;
      markers.line_count = 0;
    }
    else if (readout)
      readout->refresh(*this);
    plot_area->set_font_size(tick_font);
    markers.check_hold(plot_hotspot);
    if (!warning_text[0])
    {
      markers.read(*this);
      markers.draw(*this);
    }
    draw_status_lines();
  }
  multiwindow::draw_touch_hints();
}

// The curves' status lines, then the markers', in columns of rows in the strip above the plot,
// right-aligned to the plot's right edge. A strip too small for them is laid out again.
void graph::draw_status_lines()
{
  const char* lines[1 + GRAPH_MAX_STATUS_TEXTS + GRAPH_MAX_MARKERS];
  int count = 0;
  // While the FFT engine completes nothing, every graph standing on it says its picture is old,
  // first.
  if (data->type != GRAPH_TIME && fft_engine_stalled)
    lines[count++] = STALE_DATA_TEXT;
  for (int i = 0; i < GRAPH_MAX_STATUS_TEXTS && status_texts[i]; i++)
    lines[count++] = status_texts[i];
  for (int m = 0; m < markers.line_count; m++)
    lines[count++] = markers.lines[m];
  const int f = tick_font;
  set_font_size(f);
  int widest = 0;
  for (int i = 0; i < count; i++)
    widest = std::max(widest, text_width(lines[i]));
  const int gap = 2 * f;
  const int room = std::max(1, plot_right - plot_left);
  const int columns = std::clamp((room + gap) / std::max(1, widest + gap), 1, std::max(1, count));
  const int rows = (count + columns - 1) / columns;
  if (rows > status_rows)
  {
    status_rows = rows;
    status_rows_spare_frames = 0;
    request_redraw();
  }
  else if (rows < status_rows && ++status_rows_spare_frames >= GRAPH_STATUS_SHRINK_FRAMES)
  {
    status_rows = rows;
    status_rows_spare_frames = 0;
    request_redraw();
  }
  else if (rows == status_rows)
  {
    status_rows_spare_frames = 0;
  }
  const int row_step = 3 * f / 2;
  const int laid_rows = std::max(1, std::min(rows, status_rows_laid));
  // Read left to right, the last column ending at the plot's right edge.
  const int used_columns = (count + laid_rows - 1) / laid_rows;
  for (int i = 0; i < count; i++)
  {
    int row = i % laid_rows, column = i / laid_rows;
    int y = status_strip_top + row_step / 2 + row * row_step;
    int right = plot_right - (used_columns - 1 - column) * (widest + gap);
    // Until the layout has caught up (next frame), or past the graph's left edge.
    if (y + f / 2 > plot_top || right - widest < 0)
      continue;
    draw_multicolored_text(lines[i], colors, right, y, DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_CENTER);
  }
}

void draw_graph_warning(graph& g)
{
  subpanel* p = g.plot_area;
  int remembered = p->text_height("");
  // Seven eighths of the title font, but at least 10: a title of 25 gives 21, one of 11 gives 10.
  int f = 7 * g.title_font < 80 ? 10 : 7 * g.title_font / 8;
  p->set_font_size(f);
  int w = p->text_width(g.warning_text);
  // Shrinks by a tenth until the text is narrower than four fifths of the plot or f is 11 or less;
  // from 21 the sizes are 18, 16, 14, 12 and 10.
  while (w >= 4 * p->width / 5 && 9 * f > 99)
  {
    f = 9 * f / 10;
    p->set_font_size(f);
    w = p->text_width(g.warning_text);
  }
  p->draw_multicolored_text(g.warning_text, g.colors, p->width / 2, p->height / 2,
                            DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  p->set_font_size(remembered);
}

void draw_no_trigger_notice(graph& g)
{
  subpanel* p = g.plot_area;
  // A 600 by 300 plot gives 40. At 600 by 90 a third of the height is only 30, so a quarter, 22,
  // is used.
  int size = p->width / 15;
  if (p->height / 3 < size)
    size = p->height / 4;
  p->set_font_size(size);
  p->draw_text("No Trigger", NO_TRIGGER_COLOR, p->width / 2, p->height / 2,
               DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
}
