/*
 * Tries each column count from 1 to n, scores the resulting cell shape, and lays out the children
 * with the winner. plan recomputes the cell size with the same formulas as layout_columns, so the
 * two must stay in step, and sets each child's geometry before drawing it.
 */
#include "toolkit/layout_plan.h"

#include <cmath>

#include "toolkit/window.h"

int layout_columns(int n, int w, int h, int margin_x, int margin_y, int aspect_width,
                   int aspect_height)
{
  int best = 1;
  double best_score = 0;
  for (int c = 1; c <= n; c++)
  {
    int r = (n + c - 1) / c;
    int cw = (w - (c + 1) * margin_x) / c;
    int ch = (h - (r + 1) * margin_y) / r;
    float ratio = (cw > 0 && ch > 0) ? static_cast<float>(cw) / ch : 1e9f;
    // The logarithm treats too wide and too tall alike: twice or half the wanted ratio both score
    // 0.69. Four cells in 800 x 480 with margins 10 and aspect 3:2 score 1.58, 0.13, 0.79 and 1.31
    // for 1 to 4 columns, so 2 wins.
    double score = fabs(log(static_cast<double>(ratio) * aspect_height / aspect_width));
    if (r * c > n)
      score += 0.5;  // empty cells
    if (c == 1 || score < best_score)
    {
      best = c;
      best_score = score;
    }
  }
  return best;
}

void layout_plan::plan(int x, int y, int w, int h, int margin_x, int margin_y,
                       List<window>& children, int aspect_width, int aspect_height,
                       bool keep_aspect)
{
  int n = 0;
  for (ListElement<window>* e = children.head; e; e = e->next_element())
    n += e->item->in_layout;
  if (n < 1)
    return;

  int c = layout_columns(n, w, h, margin_x, margin_y, aspect_width, aspect_height);
  int r = (n + c - 1) / c;
  int cw = (w - (c + 1) * margin_x) / c;
  int ch = (h - (r + 1) * margin_y) / r;

  int child_w = cw, child_h = ch, shift_x = 0, shift_y = 0;
  if (keep_aspect)
  {
    // A 385 x 225 cell at 3:2 gives t = 337, so the child is narrowed and shifted right by 24.
    int t = ch * aspect_width / aspect_height;
    if (t < cw)
    {
      child_w = t;
      shift_x = (cw - t) >> 1;
    }
    else
    {
      child_h = cw * aspect_height / aspect_width;
      shift_y = (ch - child_h) / 2;
    }
  }

  int k = 0;
  for (ListElement<window>* e = children.head; e; e = e->next_element())
  {
    window* child = e->item;
    if (!child->in_layout)
      continue;
    int column = k / r, row = k % r;
    child->set_geometry(x + column * (margin_x + cw) + margin_x + shift_x,
                        y + row * (margin_y + ch) + margin_y + shift_y, child_w, child_h);
    child->draw();
    k++;
  }
}
