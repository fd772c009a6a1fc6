/*
 * Paints the start screen in two layers: draw() lays down what stays the same, and
 * draw_touch_hints() adds the status line and the blinking word, which follow the start-up flags
 * on each call. draw() also stores the scale the hints use, so it has to run first for the two to
 * line up. The board flags must be settled before the first draw, since they select the notice
 * lines. The design's identity goes to standard output as well, once in a run however often the
 * screen is drawn.
 */
#include "app/intro.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "core/design_identity.h"
#include "web_client/embedded_file.h"

extern const embedded_file intro_logo_files[];

bool identity_printed = false;

namespace {

constexpr int FLAGS_CENTER_TOP = DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_TOP;
constexpr int FLAGS_CENTER = DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER;

const char* const problem_report_line = "Please report problems and wishes to the Qev developers.";
const char* const contact_line =
    "The Qev project: spectrum, scope and signal generator on one board.";
const char* const notice_line = "Qev comes without warranty of any kind.";
const char* const rfsoc4x2_lines[2] = {"RFSoC 4x2: four RF ADC inputs and two RF DAC outputs.",
                                       "Keep every input within the board's rated power."};
const char* const zcu111_lines[2] = {"ZCU111 with XM500 card: eight RF ADCs and eight RF DACs.",
                                     "Keep every input within the board's rated power."};

}  // namespace

// Text longer than size is cut by snprintf. The three DNA words are zero-padded to eight hex
// digits each, so they read as one 24-digit number.
void design_identity_text(char* text, int size, bool* matches)
{
  design_identity id = read_design_identity();
  *matches = design_matches(id);
  if (*matches)
    snprintf(text, size, "Demo HW %d.%d.%d, SW %d.%d.%d.  PL DNA %08x%08x%08x", id.major(),
             id.minor(), id.patch(), SOFTWARE_MAJOR, SOFTWARE_MINOR, SOFTWARE_PATCH, id.dna0,
             id.dna1, id.dna2);
  else
    snprintf(text, size, "WARNING: FPGA Bitfile Mismatches Software.");
}

intro::intro() : window(0) {}

void intro::draw()
{
  // A width of 10 is taken to mean that the window was never sized; the layout would shrink to
  // almost nothing, so the program stops instead.
  if (width == 10)
  {
    printf("intro::layout() called prior to resize!\n");
    fflush(stdout);
    abort();
  }
  float s = std::min(width / 1920.0f, height / 1080.0f);
  scale = s;
  // Text is centred left of the middle to make room for the logo: on a 1920 x 1080 screen around x
  // = 860, with the logo from 1440 to 1840.
  int cx = (int)(width / 2 - 100 * s);
  auto y = [s](int at) {
    return (int)(at * s);
  };

  const embedded_file& logo = intro_logo_files[0];
  draw_svg_data(logo.data, logo.length, width - (int)(400 * s) - (int)(80 * s), (int)(40 * s),
                (int)(400 * s), (int)(400 * s));

  set_font_size((int)(90 * s));
  draw_text("Qev App", COLOR_WHITE, cx, y(220), FLAGS_CENTER_TOP);

  set_font_size((int)(50 * s));
  draw_text("FPGA Board Evaluation, Spectrum Analyzer,", COLOR_SOFT_GREEN, cx, y(380),
            FLAGS_CENTER_TOP);
  draw_text("Oscilloscope, and Signal Generator Application", COLOR_SOFT_GREEN, cx, y(450),
            FLAGS_CENTER_TOP);
  draw_text("Showing the Speed, Size, and Quality of QevFFTs", COLOR_WHITE, cx, y(540),
            FLAGS_CENTER_TOP);

  set_font_size((int)(30 * s));
  draw_text(problem_report_line, COLOR_LIGHT_GREY, cx, y(610), FLAGS_CENTER_TOP);
  draw_text(contact_line, COLOR_AZURE, cx, y(670), FLAGS_CENTER_TOP);

  set_font_size((int)(25 * s));
  draw_text(notice_line, COLOR_LIGHT_GREY, cx, y(745), FLAGS_CENTER_TOP);
  // Any other board gets no lines here; the identity below keeps its place either way.
  const char* const* board_lines = board_is_rfsoc4x2 ? rfsoc4x2_lines
                                   : board_is_zcu111 ? zcu111_lines
                                                     : nullptr;
  if (board_lines)
  {
    draw_text(board_lines[0], COLOR_LIGHT_GREY, cx, y(775), FLAGS_CENTER_TOP);
    draw_text(board_lines[1], COLOR_LIGHT_GREY, cx, y(805), FLAGS_CENTER_TOP);
  }

  char identity[200];
  bool matches;
  design_identity_text(identity, sizeof identity, &matches);
  if (!identity_printed)
  {
    printf("%s\n%s\n", identity, notice_line);
    fflush(stdout);
    identity_printed = true;
  }
  set_font_size((int)(25 * s));
  draw_text(identity, matches ? COLOR_LIGHT_GREY : COLOR_RED, cx, y(840), FLAGS_CENTER_TOP);

  needs_redraw = false;
  changed = true;
}

void intro::update()
{
  changed = false;
}

void intro::draw_touch_hints()
{
  float s = scale;
  if (demo_ready)
  {
    // The phase flips on the call after the count reaches 10, so a full phase is 11 calls, at
    // least 220 ms with the sleep at the end of each.
    if (blink_count < 10)
      blink_count++;
    else
    {
      blink_on = !blink_on;
      blink_count = 0;
    }
    if (blink_on)
    {
      set_font_size((int)(40 * s));
      // Centred on (55, 54) at full scale, inside the 140-pixel square of the menu corner.
      draw_text("Start", COLOR_GREEN, (int)(65 * s - 10), (int)(64 * s - 10), FLAGS_CENTER);
    }
  }
  else
  {
    blink_count = 1;
    blink_on = false;
  }

  set_font_size((int)(40 * s));
  int x = (int)(width / 2 - 100 * s), y = (int)(890 * s);
  // Failure is tested first, so it replaces the other status texts.
  if (adc_dac_init_failed)
    draw_text("Failed to initialize ADCs and DACs", COLOR_AZURE, x, y, FLAGS_CENTER_TOP);
  else if (adc_dac_initialized)
  {
    draw_text("Clocks, ADCs, and DACs Initialized", COLOR_BLUE, x, y, FLAGS_CENTER_TOP);
    if (demo_ready)
      draw_text("Application is Ready!", COLOR_GREEN, x, y + (int)(50 * s), FLAGS_CENTER_TOP);
  }
  else
    draw_text("Initializing Clocks", COLOR_BLUE, x + 20, y, FLAGS_CENTER_TOP);
  usleep(20000);
}
