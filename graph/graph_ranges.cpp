// The rules for a new visible range: a minimum span, at least a tenth of the view on data, no
// farther out than the data and a margin (so a wheel or a pan never loses the curves), and ends
// rounded to a thousandth of the span's decade.

#include <cmath>

#include "graph/graph.h"
#include "graph/graph_data.h"

namespace {

double rounded(double v, double u)
{
  return std::floor((v + u / 2) / u) * u;
}

// The range a ... b in order: reversed ends swap about their middle, equal ones get a span of 1.
void in_order(double a, double b, double* lo, double* hi)
{
  double diff = b - a, mid = (a + b) / 2;
  if (diff < 0)
  {
    *lo = mid - std::fabs(diff) / 2;
    *hi = mid + std::fabs(diff) / 2;
  }
  else if (diff > 0)
  {
    *lo = a;
    *hi = b;
  }
  else
  {
    *lo = mid - 0.5;
    *hi = mid + 0.5;
  }
}

// At least a tenth of a view `span` wide shows the data from first to last: a view past
// either end moves back. Returns whether it moved.
bool keep_data_in_view(double first, double last, double span, double* lo, double* hi)
{
  double t = 0.1 * span;
  if (first > *hi - t)
  {
    double shift = first + t - *hi;
    *lo += shift;
    *hi += shift;
    if (last < *lo + t)
    {
      shift = last - t - *lo;
      *lo += shift;
      *hi += shift;
    }
    return true;
  }
  if (last < *lo + t)
  {
    double shift = last - t - *lo;
    *lo += shift;
    *hi += shift;
    return true;
  }
  return false;
}

// The view within bound_lo ... bound_hi: narrowed about its centre when wider, moved back when
// past an end. Returns whether it changed.
bool keep_within(double bound_lo, double bound_hi, double* lo, double* hi)
{
  double room = bound_hi - bound_lo;
  if (!(room > 0))
    return false;
  bool changed = false;
  if (*hi - *lo > room)
  {
    double mid = (*lo + *hi) / 2;
    *lo = mid - room / 2;
    *hi = mid + room / 2;
    changed = true;
  }
  if (*lo < bound_lo)
  {
    *hi += bound_lo - *lo;
    *lo = bound_lo;
    changed = true;
  }
  else if (*hi > bound_hi)
  {
    *lo -= *hi - bound_hi;
    *hi = bound_hi;
    changed = true;
  }
  return changed;
}

// The view's ends rounded to a thousandth of the decade of its span.
void round_view(double lo, double hi, double span, double* view_min, double* view_max)
{
  double u = power_of_ten_not_below(span) / 1000;
  *view_min = rounded(lo, u);
  *view_max = rounded(hi, u);
}

}  // namespace

bool graph::set_x_range(bool force, double a, double b)
{
  double s = data->x_data_start, step = data->x_data_step;
  double e = s + (num_points - 1) * step;
  double extent = e - s;
  double minspan = 20 * step;
  double diff = b - a;
  double g = diff == 0 ? 1 : std::fabs(diff);
  bool narrow = minspan > g;
  double h = std::fmax(minspan, g);
  double mid = (a + b) / 2;
  double lo, hi;
  bool accepted;
  if (3 * extent < h)
  {
    lo = mid - 1.5 * extent;
    hi = mid + 1.5 * extent;
    accepted = false;
    h = hi - lo;
  }
  else
  {
    accepted = diff > 0 && !narrow;
    if (narrow)
    {
      lo = mid - minspan / 2;
      hi = mid + minspan / 2;
    }
    else
      in_order(a, b, &lo, &hi);
  }
  if (keep_data_in_view(s, e, h, &lo, &hi))
    accepted = false;
  // The data and a twentieth of it either side (the whole band at most), and the range the
  // graph opened with: a time graph's data moves with its trigger.
  double margin = GRAPH_X_MARGIN * extent;
  if (extent > 0 && keep_within(std::fmin(s - margin, home_xmin),
                                std::fmax(e + step + margin, home_xmax), &lo, &hi))
    accepted = false;
  h = hi - lo;
  if (!accepted && !force)
    return false;

  round_view(lo, hi, h, &view_xmin, &view_xmax);
  if (xmin_store)
    *xmin_store = view_xmin;
  if (xmax_store)
    *xmax_store = view_xmax;
  return accepted;
}

bool graph::set_y_range(bool force, double a, double b)
{
  double dmin = data_ymin, dmax = data_ymax;
  double extent = dmax - dmin;
  if (a == 0 && b == 0)
  {
    double m = (dmin + dmax) / 2;
    a = m - 0.6 * extent;
    b = m + 0.6 * extent;
  }
  double diff = b - a;
  double g = diff == 0 ? 1 : std::fabs(diff);
  double mid = (a + b) / 2;
  double lo, hi;
  bool accepted;
  if (g > 10 * extent || g < 0.05 * extent)
  {
    double span = g > 10 * extent ? 10 * extent : 0.05 * extent;
    lo = mid - span / 2;
    hi = mid + span / 2;
    accepted = false;
  }
  else
  {
    accepted = diff > 0;
    in_order(a, b, &lo, &hi);
  }
  double smallest = std::fabs(mid) * 1e-5;
  if (hi - lo < smallest)
  {
    lo = mid - smallest / 2;
    hi = mid + smallest / 2;
    accepted = false;
  }
  // Flat data at zero leaves no span at all; a view needs one to map values to pixels.
  if (!(hi - lo > 0))
  {
    lo = mid - 0.5;
    hi = mid + 0.5;
    accepted = false;
  }

  double o = hi - lo;
  if (keep_data_in_view(dmin, dmax, o, &lo, &hi))
    accepted = false;
  // The data and the range the graph opened with, and the larger of their spans again either
  // side; never narrower than the smallest span above.
  double reach = std::fmax(extent, home_ymax - home_ymin);
  double bound_lo = std::fmin(dmin, home_ymin) - reach,
         bound_hi = std::fmax(dmax, home_ymax) + reach;
  if (extent > 0 && bound_hi - bound_lo >= smallest && keep_within(bound_lo, bound_hi, &lo, &hi))
    accepted = false;
  o = hi - lo;
  if (!accepted && !force)
    return false;

  round_view(lo, hi, o, &view_ymin, &view_ymax);
  return accepted;
}
