/*
 * Shows the self-test report as one line per check and starts a new run from a button. The button
 * leads to run(), and progress comes back through selftest_news_hook to on_selftest_news, which
 * asks for a redraw; draw() then reads the current report afresh. build_selftest_menu creates the
 * page and installs the hook, and the_page links the two.
 */
#include "app/menu_selftest.h"

#include <algorithm>
#include <cstdio>

#include "app/main_menu.h"
#include "display/displays.h"
#include "menus/menu_dac_control.h"
#include "selftest/selftest_session.h"
#include "toolkit/display.h"

namespace {

constexpr color PANEL_COLOR = 0x2945;
constexpr color PASS_COLOR = COLOR_GREEN;
constexpr color FAIL_COLOR = COLOR_RED;
constexpr color SKIP_COLOR = COLOR_LIGHT_GREY;

// Set by build_selftest_menu and cleared by the destructor. The hook stays installed after the
// page is gone, so it tests this pointer first.
menu_selftest* the_page = nullptr;

bool on_run(button*, selection_changed_event, menu_selftest* m, int, int* result)
{
  m->run();
  *result = 0;
  return true;
}

// A verdict that is neither pass nor fail gets the grey of a skipped check.
color verdict_color(selftest_verdict v)
{
  return v == SELFTEST_PASS ? PASS_COLOR : v == SELFTEST_FAIL ? FAIL_COLOR : SKIP_COLOR;
}

// After each step that told something: the page shows it; at the end the generator menus match
// the silent generators.
void on_selftest_news(bool finished)
{
  // The multiplexer's thread may be re-parenting the tree (there is none before start-up has
  // made the displays).
  if (the_displays)
    pthread_mutex_lock(&the_displays->lock);
  if (finished)
    for (menu_dac_control* m : dac_control_menus)
    {
      if (!m)
        continue;
      // The flags are written directly, so the list is marked and its handler called by hand,
      // once, after all are off.
      for (int i = 0; i < m->waveform_list->item_count; i++)
        m->waveform_list->item_selected[i] = false;
      m->waveform_list->mark_changed();
      m->on_list_changed();
    }
  if (the_page)
    the_page->request_redraw();
  if (the_displays)
    pthread_mutex_unlock(&the_displays->lock);
}

}  // namespace

menu_selftest::menu_selftest() : menu_page("Self Test", 0)
{
  run_button = new button("Run Self Test", 20, 10, 10, 0xFFFF, 0x03E0, PANEL_COLOR, -1);
  run_connection =
      new connection<button, selection_changed_event, menu_selftest, int, int>(this, 0, on_run);
  connect(run_button, run_connection);
  add(run_button, true);
}

menu_selftest::~menu_selftest()
{
  delete run_connection;
  if (the_page == this)
    the_page = nullptr;
}

void menu_selftest::run()
{
  display* d = get_display();
  // The result picks the beep: a run that could not start sounds as rejected. The display pointer
  // may be null, and then there is no sound.
  const bool started = start_selftest();
  if (d)
    started ? d->beep_entry_accepted() : d->beep_entry_rejected();
  request_redraw();
}

bool menu_selftest::shown(window* w)
{
  return w != run_button || !selftest_running();
}

void menu_selftest::draw()
{
  float s = display_scale();
  int u = (int)(13 * s);
  unit = u;
  const selftest_report* r = current_selftest_report();
  // Without a report the count is zero, so the loops below never touch r.
  const int lines = r ? r->line_count : 0;
  // Every line on the page: the font shrinks for a board with many paths.
  const int top = 4 * u;
  int bw = 0, bh = 0;
  run_button->preferred_size(&bw, &bh, 0, s);
  const int available = height - top - bh - 6 * u;
  // Two spare lines are counted in. With 900 pixels free and 38 lines, 900 / (40 * 1.25) gives 18;
  // with few lines the cap of 32 times the scale applies.
  int F = std::min((int)(32 * s), (int)(available / ((lines + 2) * 1.25)));
  // Keeps the font readable, and positive even when the free height is not.
  F = std::max(F, 8);

  clear(background);
  fill_rounded_rectangle(PANEL_COLOR, u, u, width - 2 * u, height - 2 * u, (int)(20 * s));
  // Parked off the page during a run; bw and bh still reserve its place, so the title does not
  // move.
  if (selftest_running())
    run_button->set_geometry(width + 1, height + 1, run_button->width, run_button->height);
  else
    run_button->set_geometry(2 * u, 2 * u, bw, bh);

  set_font_size((int)(40 * s));
  char title[120];
  if (!r)
    snprintf(title, sizeof title, "No self test has run on this board yet.");
  else if (!r->finished)
    snprintf(title, sizeof title, "Self test running, started %s ...", r->time);
  else
    snprintf(title, sizeof title, "Self test of %s:  %s", r->time, r->passed ? "PASS" : "FAIL");
  const color title_color = !r || !r->finished ? COLOR_WHITE : r->passed ? PASS_COLOR : FAIL_COLOR;
  draw_text(title, title_color, 2 * u + bw + 4 * u, 2 * u + bh / 2, DRAW_TEXT_Y_CENTER);

  const int y0 = 2 * u + bh + 2 * u;
  // The widest line fits the page too.
  int verdict_w = 0, check_w = 0, figure_w = 0;
  // The first pass measures the columns and shrinks the font if they are too wide: a need of 2400
  // in a room of 1800 takes 32 to 24. The second measures again, so the columns match the final
  // size.
  for (int pass = 0; pass < 2; pass++)
  {
    set_font_size(F);
    // The added F is the gap to the next column.
    verdict_w = text_width("FAIL") + F;
    check_w = figure_w = 0;
    for (int i = 0; i < lines; i++)
    {
      check_w = std::max(check_w, text_width(r->lines[i].check));
      figure_w = std::max(figure_w, text_width(r->lines[i].figure));
    }
    check_w += F;
    const int room = width - 6 * u;
    const int need = verdict_w + check_w + figure_w;
    if (pass == 0 && need > room)
      F = std::max(8, F * room / need);
  }
  const int step = 5 * F / 4;
  for (int i = 0; i < lines; i++)
  {
    const selftest_line& l = r->lines[i];
    const int y = y0 + i * step;
    draw_text(selftest_verdict_text(l.verdict), verdict_color(l.verdict), 3 * u, y,
              DRAW_TEXT_Y_TOP);
    draw_text(l.check, COLOR_WHITE, 3 * u + verdict_w, y, DRAW_TEXT_Y_TOP);
    draw_text(l.figure, COLOR_LIGHT_GREY, 3 * u + verdict_w + check_w, y, DRAW_TEXT_Y_TOP);
  }
  if (!selftest_running())
    run_button->draw();
  needs_redraw = false;
  changed = true;
}

menu_selftest* build_selftest_menu()
{
  // The page is stored before the hook is set, so the first news already finds it.
  the_page = new menu_selftest;
  selftest_news_hook = on_selftest_news;
  return the_page;
}
