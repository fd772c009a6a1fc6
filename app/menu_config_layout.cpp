// Where the configuration menu puts its list, the description, the restart notice and the rate.

#include <algorithm>
#include <cstdio>

#include "core/app_config.h"
#include "app/menu_config.h"

namespace {

constexpr color PANEL_COLOR = 0x2945;
constexpr color TITLE_COLOR = 0x021F;
constexpr color WARNING_COLOR = 0xF800;

const char* const RESTART_NOTICE[4] = {
    "Restart to change to this configuration.",
    "This resets the clocks and reloads the FPGA PL fabric.",
    "This exits and restarts this program (about 5 seconds).",
    // Pages reload by themselves once the new instance answers.
    "Browsers reconnect by themselves when it is back.",
};

// With no valid selection this falls back to the running configuration, or to entry 0 if its index
// is negative. The set must therefore hold at least one configuration.
const app_config& selected_config(select_one* list)
{
  int n = list->get_selected();
  if (n < 0 || n >= the_app_config_set->count)
    n = std::max(current_config_index, 0);
  return the_app_config_set->configs[n];
}

bool selected_is_current(select_one* list)
{
  return list->get_selected() == current_config_index;
}

}  // namespace

// The two conditions exclude each other, so the button and the rate box never appear together. A
// current configuration with a fixed rate shows neither.
bool menu_config::shown(window* w)
{
  if (w == restart_button)
    return !selected_is_current(config_list);
  if (w == rate_box)
    return selected_is_current(config_list) && current_config.selectable_sampling_rate;
  return true;
}

void menu_config::draw()
{
  float s = display_scale();
  int u = (int)(13 * s);
  unit = u;
  int F = (int)(40 * s);
  // Line pitch is 1.25 times the font size: 50 pixels for a font of 40.
  int step = 5 * F / 4;
  int r = (int)(20 * s);
  float H = 1080 * s;

  int lw, lh;
  config_list->layout(&lw, &lh, (int)(H - 6 * u), s);
  const app_config& c = selected_config(config_list);
  bool current = selected_is_current(config_list);

  // The description cut at its newlines and after every 60 characters.
  char lines[40][61];
  int count = 0;
  int length = 0;
  const std::string& d = c.description;
  // Runs one past the last character so that the final line is closed too. A text of 130
  // characters without newlines gives lines of 60, 60 and 10.
  for (size_t i = 0; i <= d.size() && count < 40; i++)
  {
    bool end = i == d.size();
    if (end || d[i] == '\n' || length == 60)
    {
      lines[count++][length] = 0;
      length = 0;
      // A newline is dropped, but the character that overflowed a full line still has to open the
      // next one.
      if (end || d[i] == '\n')
        continue;
      // Without this stop the character would be stored past the last row.
      if (count == 40)
        break;
    }
    lines[count][length++] = d[i];
  }

  // Widths are measured in the current font, so the size must be set before text_width.
  set_font_size(F);
  int text_x = lw + 6 * u;
  int top = 4 * u;
  int text_w = 0;
  for (int k = 0; k < count; k++)
    text_w = std::max(text_w, text_width(lines[k]));
  int text_bottom = top + count * step;
  int frame_h = std::max(2 * u + lh, text_bottom) + 2 * u;

  clear(background);
  int bw = 0, bh = 0, rw = 0, rh = 0;
  int label_y = text_bottom + F / 2;
  if (!current)
  {
    for (const char* line : RESTART_NOTICE)
      text_w = std::max(text_w, text_width(line));
    restart_button->preferred_size(&bw, &bh, 0, s);
    int by = 2 * u + lh + 2 * u;
    // Centred under the list: with u 13, a list 400 wide and a button 200 wide, x is 126.
    restart_button->set_geometry(2 * u + (lw - bw) / 2, by, bw, bh);
    frame_h = std::max(by + bh, text_bottom + 4 * step) + 2 * u;
    if (c.restart_app)
      frame_h += 25 * F / 4;
    // A widget that is not wanted is parked just beyond the page's lower right corner, keeping its
    // size.
    rate_box->set_geometry(width + 1, height + 1, rate_box->width, rate_box->height);
  }
  else
  {
    restart_button->set_geometry(width + 1, height + 1, restart_button->width,
                                 restart_button->height);
    if (c.selectable_sampling_rate)
    {
      rate_box->layout(&rw, &rh, (int)(H / 2), s);
      rate_box->set_geometry(text_x, label_y + step, rw, rh);
      set_font_size(F);  // the box measured at its own size
      text_w = std::max(text_w, std::max(rw, text_width("Select a desired sampling rate")));
      frame_h += rh + 3 * F;
    }
    else
      rate_box->set_geometry(width + 1, height + 1, rate_box->width, rate_box->height);
  }
  // The panel starts at u, so the width takes off one u and its right edge lies 2u past the widest
  // text. The height is capped to stay on the page.
  fill_rounded_rectangle(PANEL_COLOR, u, u, text_x + text_w + 2 * u - u,
                         std::min(frame_h, height - r), r);

  // The children are placed and drawn after the panel, which would otherwise cover them.
  config_list->set_geometry(2 * u, 2 * u, lw, lh);
  config_list->draw();
  // Set again because drawing the list may leave another font size.
  set_font_size(F);
  for (int k = 0; k < count; k++)
    draw_text(lines[k], submenu_text_color, text_x, top + k * step, DRAW_TEXT_Y_TOP);
  if (!current)
  {
    for (int k = 0; k < 4; k++)
      draw_text(RESTART_NOTICE[k], WARNING_COLOR, text_x, text_bottom + k * step, DRAW_TEXT_Y_TOP);
    restart_button->draw();
  }
  else if (c.selectable_sampling_rate)
  {
    draw_text("Select a desired sampling rate", TITLE_COLOR, text_x, label_y, DRAW_TEXT_Y_TOP);
    rate_box->draw();
  }
  needs_redraw = false;
  changed = true;
}
