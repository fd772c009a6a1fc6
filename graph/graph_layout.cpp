// Layout of a graph from its size, and the repaint of everything but the curves.

#include <algorithm>

#include "graph/graph.h"
#include "graph/graph_data.h"

namespace {

// Side margins and the gap between texts.
struct margins
{
  int v, l, r;
};

// The formulas meet their small-size floors without a jump: at w = 250, w / 50 is the floor's 5,
// and it grows to 10 at w = 500.
margins margins_for(int w, int h)
{
  margins m;
  m.v = 3 * h < 1000 ? 10 : std::min(3 * h / 100, 20);
  m.l = w < 250 ? 5 : std::min(w / 50, 10);
  m.r = w < 125 ? 5 : std::min(w / 25, 10);
  return m;
}

}  // namespace

// Drops the y label, then the y tick texts, until the plot is at least 50 pixels wide. Each retry
// clears one flag, so the loop ends; with both gone the last result stands, however narrow.
void graph::lay_out_horizontally(int wx, int wy)
{
  margins m = margins_for(width, height);
  for (;;)
  {
    // X tick texts are centred on their values, so one at either end of the axis sticks out by
    // half its width.
    int h_half = x_ticks_shown ? wx / 2 : 0;
    plot_right = width - m.r - h_half;
    int bar = data->side_bar_width(tick_font);
    // With margins 8 and 10, a label font of 24, wy = 30 and no side bar this is 8 + 34 + 38 = 80.
    int by_texts = m.l + (y_label_shown ? label_font + m.r : 0) + (y_ticks_shown ? wy + m.l : 0) +
                   (bar > 0 ? bar + m.l : 0);
    plot_left = std::max(m.l + h_half, by_texts);
    if (plot_right - plot_left > 49)
      return;
    if (y_label_shown)
      y_label_shown = false;
    else if (y_ticks_shown)
      y_ticks_shown = false;
    else
      return;
  }
}

// Same scheme for the height: the title goes first, then the x label, then the x tick texts. The
// status strip is not given up, only limited.
void graph::lay_out_vertically()
{
  margins m = margins_for(width, height);
  for (;;)
  {
    status_strip_top = m.v + (title_shown ? title_font + m.v : 0);
    // The strip takes at most a third of the graph; lines beyond it go into more columns.
    int row_step = std::max(1, 3 * tick_font / 2);
    // At height 300 and tick_font 15 a row takes 22 pixels, so at most 100 / 22 = 4 rows are laid.
    // The minimum of 1 on row_step keeps this division valid.
    status_rows_laid = std::min(status_rows, height / 3 / row_step);
    plot_top =
        status_strip_top + (status_rows_laid > 0 ? status_rows_laid * row_step + m.v / 2 : 0);
    plot_bottom = height - m.v - (x_label_shown ? label_font + m.v : 0) -
                  (x_ticks_shown ? tick_font + m.v : 0);
    if (plot_bottom - plot_top > 49)
      return;
    if (title_shown)
      title_shown = false;
    else if (x_label_shown)
      x_label_shown = false;
    else if (x_ticks_shown)
      x_ticks_shown = false;
    else
      return;
  }
}

// Settles fonts, ticks and geometry, then sets `changed` so that the next update() repaints.
void graph::draw()
{
  int w = width, h = height;
  title_font = h < 250 ? 25 : std::min(h / 10, 44);
  set_font_size(title_font);
  while (text_width(title) >= 3 * w / 4 && title_font > 2)
    set_font_size(--title_font);
  label_font = h < 250 ? 20 : std::min(8 * h / 100, 30);
  set_font_size(label_font);
  // The limit loosens as the font shrinks: for h = 400 it is 271 pixels at font 30 and 274 at font
  // 29.
  while (text_width(y_label) >= (7 * h - 21 * label_font) / 8 && label_font > 2)
    set_font_size(--label_font);
  int t = 3 * label_font;
  // Three quarters of the label font, but at least 2: a label font of 20 gives 15.
  tick_font = t < 8 ? 2 : (t < 124 ? t / 4 : 30);

  choose_x_ticks();
  choose_y_ticks();

  // The layout passes only clear these flags, so they start afresh here; otherwise a text dropped
  // at a small size would stay away after the graph grows.
  title_shown = title_enabled;
  x_label_shown = x_label_enabled;
  y_label_shown = y_label_enabled;
  x_ticks_shown = true;
  y_ticks_shown = true;
  lay_out_horizontally(x_ticks.widest, y_ticks.widest);
  lay_out_vertically();

  margins m = margins_for(w, h);
  title_bottom = m.v + title_font;
  x_label_bottom = h - m.v;
  // Depends on the flag as the layout left it: without the x label, the tick texts move down into
  // its place.
  x_ticks_bottom = h - m.v - (x_label_shown ? label_font + m.v : 0);
  y_label_x = m.l + label_font;
  y_ticks_right = m.l + (y_label_shown ? label_font + m.r : 0) + y_ticks.widest;

  int pw = plot_width(), ph = plot_height();
  plot_hotspot->set_geometry(plot_left, plot_top, pw, ph);
  // The strips reach from the plot to the bottom and left edges, leaving the corner between them
  // to neither.
  x_axis_hotspot->set_geometry(plot_left, plot_bottom, pw, h - plot_bottom);
  y_axis_hotspot->set_geometry(0, plot_top, plot_left, ph);
  plot_hotspot->draw();
  x_axis_hotspot->draw();
  y_axis_hotspot->draw();
  needs_redraw = false;
  changed = true;
}

// Repaints once per draw(): the flag is cleared at the start, and calls made before it is set
// again return at once.
void graph::update()
{
  if (!changed)
    return;
  changed = false;
  clear(GRAPH_BACKGROUND);
  ensure_plot_area();
  int pw = plot_width(), ph = plot_height();
  plot_area->fill_rectangle(GRAPH_PLOT_BACKGROUND, {0, 0}, {pw - 1, ph - 1});

  if (title_shown)
  {
    set_font_size(title_font);
    colors[13] = 0xFFFF;
    draw_multicolored_text(title, colors, width / 2, title_bottom, DRAW_TEXT_X_CENTER);
  }
  set_font_size(label_font);
  if (x_label_shown)
    draw_text(x_label, 0xFFFF, width / 2, x_label_bottom, DRAW_TEXT_X_CENTER);
  if (y_label_shown)
    draw_text(y_label, 0xFFFF, y_label_x, (plot_top + plot_bottom) / 2,
              DRAW_TEXT_X_CENTER | DRAW_TEXT_ROTATE_90_LEFT);

  double xspan = view_xmax - view_xmin, yspan = view_ymax - view_ymin;
  set_font_size(tick_font);
  // view_xmin falls on plot column 0 and view_xmax on pw - 1: with pw = 301 and a view of 0 to 10,
  // value 5 lands on column 150. x_pixel below uses the same mapping, which keeps texts and grid
  // lines aligned.
  if (x_ticks_shown)
    for (int i = 0; i < x_ticks.count; i++)
      if (x_ticks.shown[i])
        draw_text(x_ticks.text[i], GRAPH_TICK_COLOR,
                  plot_left + (int)((pw - 1) * (x_ticks.values[i] - view_xmin) / xspan),
                  x_ticks_bottom, DRAW_TEXT_X_CENTER);
  if (y_ticks_shown)
    for (int i = 0; i < y_ticks.count; i++)
      if (y_ticks.shown[i])
        draw_text(y_ticks.text[i], GRAPH_TICK_COLOR, y_ticks_right,
                  plot_top + (ph - 1) - (int)((ph - 1) * (y_ticks.values[i] - view_ymin) / yspan),
                  DRAW_TEXT_X_RIGHT | DRAW_TEXT_Y_CENTER);

  // Must match the bar width and gap reserved in lay_out_horizontally(), or the bar would run into
  // the plot or the tick texts.
  int bar = data->side_bar_width(tick_font);
  if (bar > 0)
    data->draw_side_bar(*this, plot_left - margins_for(width, height).l - bar);

  // Grid: minor lines, major lines at every label value, then the border.
  auto x_pixel = [&](double v) {
    return (float)((pw - 1) * (v - view_xmin) / xspan);
  };
  auto y_pixel = [&](double v) {
    return (float)((ph - 1) - (ph - 1) * (v - view_ymin) / yspan);
  };
  float right = (float)(pw - 1), bottom = (float)(ph - 1);
  // The count check guards values[count - 1], and a step of zero would never advance v. The cap of
  // 200 bounds the work when the step is tiny against the range.
  if (x_ticks.count > 0 && x_ticks.minor_step > 0)
  {
    double v = x_ticks.first_minor;
    for (int n = 0; n < 200 && v < x_ticks.values[x_ticks.count - 1]; n++, v += x_ticks.minor_step)
      plot_area->draw_line(GRAPH_MINOR_GRID_COLOR, x_pixel(v), 0, x_pixel(v), bottom);
  }
  if (y_ticks.count > 0 && y_ticks.minor_step > 0)
  {
    double v = y_ticks.first_minor;
    for (int n = 0; n < 200 && v < y_ticks.values[y_ticks.count - 1]; n++, v += y_ticks.minor_step)
      plot_area->draw_line(GRAPH_MINOR_GRID_COLOR, 0, y_pixel(v), right, y_pixel(v));
  }
  // The `shown` flags thin out only the texts; a value whose text is hidden still gets its line.
  for (int i = 0; i < x_ticks.count; i++)
    plot_area->draw_line(GRAPH_MAJOR_GRID_COLOR, x_pixel(x_ticks.values[i]), 0,
                         x_pixel(x_ticks.values[i]), bottom);
  for (int i = 0; i < y_ticks.count; i++)
    plot_area->draw_line(GRAPH_MAJOR_GRID_COLOR, 0, y_pixel(y_ticks.values[i]), right,
                         y_pixel(y_ticks.values[i]));
  // Drawn last so that grid lines ending at or lying on the edge do not cut into the border.
  plot_area->draw_line(GRAPH_BORDER_COLOR, 0, 0, right, 0);
  plot_area->draw_line(GRAPH_BORDER_COLOR, 0, bottom, right, bottom);
  plot_area->draw_line(GRAPH_BORDER_COLOR, 0, 0, 0, bottom);
  plot_area->draw_line(GRAPH_BORDER_COLOR, right, 0, right, bottom);
}
