// Choice of the tick labels and grid steps of both axes.

#include <cmath>

#include "graph/graph.h"
#include "toolkit/widgets/format_number.h"

namespace {

// Keeps a value just under a multiple from being taken for the multiple below.
constexpr double NUDGE = 1.0 / 65536;

double next_multiple(double v, double d)
{
  return (std::floor((v + d * NUDGE) / d) + 1) * d;
}

// Labels at both ends and at every multiple of d strictly between; the
// interior label nearest an end is hidden when closer to it than hide × d.
void fill_labels(graph_ticks& t, double lo, double hi, double d, double hide)
{
  int n = 0;
  t.values[n++] = lo;
  for (double v = lo; n < GRAPH_MAX_TICKS - 1;)
  {
    double next = next_multiple(v, d);
    if (!(next < hi) || !(next > v))
      break;
    t.values[n++] = next;
    v = next;
  }
  t.values[n++] = hi;
  t.count = n;
  for (int i = 0; i < n; i++)
    t.shown[i] = true;
  if (n > 2)
  {
    if (t.values[1] - lo < hide * d)
      t.shown[1] = false;
    if (hi - t.values[n - 2] < hide * d)
      t.shown[n - 2] = false;
  }
}

int format_labels(graph_ticks& t, panel* measure)
{
  int widest = 0;
  for (int i = 0; i < t.count; i++)
  {
    format_number(t.text[i], t.values[i]);
    int w = measure->text_width(t.text[i]);
    if (w > widest)
      widest = w;
  }
  t.widest = widest;
  return widest;
}

// Major steps 2, 5, 10, 20 … times the start; the minor step follows on the
// first and third step of each cycle, so minor/major pairs are 1/2, 1/5, 5/10.
const double multipliers[3] = {2, 2.5, 2};

// Candidate steps for one axis until `take` accepts one. Returns after at most
// a few hundred candidates whatever `take` says, with the last one filled in.
template <class Take>
void choose(graph_ticks& t, double lo, double hi, double d, double hide, Take take)
{
  double span = std::fabs(hi - lo);
  double minor = d;
  for (int i = 0; i < 400; i++)
  {
    if (i % 3 != 1)
      minor = d;
    t.first_minor = next_multiple(lo, d);
    d *= multipliers[i % 3];
    t.minor_step = minor;
    int estimate = (int)(span / d + 2);
    if (estimate > 21)
      continue;
    fill_labels(t, lo, hi, d, hide);
    if (take(estimate))
      return;
  }
}

// A view without a usable span gets its two ends as its only labels and no minor grid. Returns
// whether that was the case.
bool only_the_ends(graph_ticks& t, double lo, double hi, panel* measure)
{
  double span = std::fabs(hi - lo);
  if (span > 0 && std::isfinite(span))
    return false;
  fill_labels(t, lo, hi, 1, 0);
  t.minor_step = 0;
  format_labels(t, measure);
  return true;
}

}  // namespace

double power_of_ten_not_below(double v)
{
  if (!(v > 0) || !std::isfinite(v))
    return 1;
  double d = 1;
  while (v < d)
    d /= 10;
  while (v > d)
    d *= 10;
  return d;
}

void graph::choose_x_ticks()
{
  double span = std::fabs(view_xmax - view_xmin);
  set_font_size(tick_font);
  if (only_the_ends(x_ticks, view_xmin, view_xmax, this))
    return;
  choose(x_ticks, view_xmin, view_xmax, power_of_ten_not_below(span) / 1000, 0.69,
         [&](int estimate) {
           int widest = format_labels(x_ticks, this);
           // Two labels are the fewest there can be: taken even when they do not fit.
           return widest * x_ticks.count <= 3 * width / 4 || estimate <= 2;
         });
}

void graph::choose_y_ticks()
{
  double span = std::fabs(view_ymax - view_ymin);
  set_font_size(tick_font);
  if (only_the_ends(y_ticks, view_ymin, view_ymax, this))
    return;
  double d = 1;
  while (span > d)
    d *= 10;
  choose(y_ticks, view_ymin, view_ymax, d / 1000, 0.697, [&](int estimate) {
    if (estimate != 2 && estimate * tick_font >= height / 2)
      return false;
    format_labels(y_ticks, this);
    return true;
  });
}
