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

void copy_label(char* to, const char* from)
{
  snprintf(to, 100, "%s", from ? from : "");
}

// The plot's background at two thirds, stretched behind the status lines: curves beneath
// stay visible, dimmed, and the text over them stays readable. One text for every graph, so a
// browser fetches it once.
const char STATUS_BACKDROP_SVG[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\" viewBox=\"0 0 1 1\" "
    "preserveAspectRatio=\"none\"><rect width=\"1\" height=\"1\" fill=\"#212021\" "
    "fill-opacity=\"0.65\"/></svg>";

}  // namespace

graph* numbered_graphs[GRAPH_MAX_NUMBERED];

void drop_numbered_graph(int number)
{
  if (number < 0 || number >= GRAPH_MAX_NUMBERED)
    return;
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

double graph::x_at(double px) const
{
  return view_xmin + (view_xmax - view_xmin) / plot_width() * px;
}

double graph::y_at(double py) const
{
  return view_ymax + (view_ymin - view_ymax) / plot_height() * py;
}

// In doubles: a browser may send any 32-bit position.
double graph::plot_px(const event* e, int finger) const
{
  return (double)e->position[finger].x - (absolute_origin().x + plot_left);
}

double graph::plot_py(const event* e, int finger) const
{
  return (double)e->position[finger].y - (absolute_origin().y + plot_top);
}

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
    if (readout)
      readout->refresh(*this);
    int f = tick_font;
    plot_area->set_font_size(f);
    markers.check_hold(plot_hotspot);
    markers.read(*this);
    // While the FFT engine completes nothing, every graph standing on it says its picture is
    // old, first.
    const char* lines[GRAPH_MAX_STATUS_TEXTS];
    int n = 0;
    if (data->type != GRAPH_TIME && fft_engine_stalled)
      lines[n++] = STALE_DATA_TEXT;
    for (int i = 0; n < GRAPH_MAX_STATUS_TEXTS && status_texts[i]; i++)
      lines[n++] = status_texts[i];
    draw_status_backdrop(f, lines, n);
    for (int i = 0; i < n; i++)
      plot_area->draw_multicolored_text(lines[i], colors, plot_area->width - 2 * f,
                                        f + f * (3 * i / 2),
                                        DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_CENTER);
    markers.draw(*this, n);
  }
  multiwindow::draw_touch_hints();
}

// Behind the status lines and the marker lines below them, which are right-aligned at 2f from
// the plot's right edge, line i centred at f + f * (3i / 2).
void graph::draw_status_backdrop(int f, const char* const* texts, int count)
{
  int lines = 0, widest = 0;
  for (; lines < count; lines++)
    widest = std::max(widest, plot_area->text_width(texts[lines]));
  for (int m = 0; m < markers.line_count && lines < GRAPH_MAX_STATUS_TEXTS; m++, lines++)
    widest = std::max(widest, plot_area->text_width(markers.lines[m]));
  if (lines == 0 || widest == 0)
    return;
  int pad = std::max(2, f / 3);
  int right = std::min(plot_area->width - 1, plot_area->width - 2 * f + pad);
  int left = std::max(1, plot_area->width - 2 * f - widest - pad);
  int top = std::max(1, f - f / 2 - pad);
  int bottom = std::min(plot_area->height - 1, f + f * (3 * (lines - 1) / 2) + f / 2 + pad);
  if (right <= left || bottom <= top)
    return;
  plot_area->draw_svg_data(STATUS_BACKDROP_SVG, (int)sizeof STATUS_BACKDROP_SVG - 1, left, top,
                           right - left, bottom - top);
}

void draw_graph_warning(graph& g)
{
  subpanel* p = g.plot_area;
  int remembered = p->text_height("");
  int f = 7 * g.title_font < 80 ? 10 : 7 * g.title_font / 8;
  p->set_font_size(f);
  int w = p->text_width(g.warning_text);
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
  int size = p->width / 15;
  if (p->height / 3 < size)
    size = p->height / 4;
  p->set_font_size(size);
  p->draw_text("No Trigger", NO_TRIGGER_COLOR, p->width / 2, p->height / 2,
               DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
}
