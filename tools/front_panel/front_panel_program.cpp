/*
 * Runs the display's endless show: one pin controller and one display are built, then a fixed
 * cycle leads from the banner through features, hints and address to clock rates and temperatures.
 * The steps share the display's two text lines, so a step that draws nothing leaves the previous
 * screen standing. Address, rates and temperatures are read afresh in each cycle.
 */
#include "tools/front_panel/front_panel_program.h"

#include "board/freqs_file.h"
#include "tools/front_panel/banner.h"
#include "tools/front_panel/network_address.h"
#include "tools/front_panel/temperatures.h"

#include <cstdio>
#include <memory>

namespace {

const int DISPLAY_CLK = 6, DISPLAY_CSB = 9, DISPLAY_DATA_OUT = 11, DISPLAY_DATA_IN = 10;

void show_features(front_panel_screen* s)
{
  for (const char* text : {"This", "Qev App", "Has:"})
    s->show_line_2(text, 1.5);
  for (const char* text : {"Qev FFT Demo", "Spectrums", "Oscilloscope", "Wave Generation",
                           "Transfer Fnct", "ADC Evaluation"})
    s->show_line_2(text, 1.0);
  s->show_line_2("System Checking", 2.0);
  s->blank();
}

void show_address(front_panel_screen* s)
{
  char address[64];
  if (find_network_address("/proc/net/fib_trie", address, sizeof address))
  {
    s->display->set_line_1("Use web http:// ", false);
    s->display->set_line_2(address, true);
    s->display->draw();
    s->hold(10);
  }
  else
  {
    s->display->set_line_1("Connect Ethernet", false);
    s->display->set_line_2("for http control", true);
    s->display->draw();
    s->hold(5);
  }
}

void show_rates(front_panel_screen* s)
{
  s->mio->lock();
  FILE* f = open_freqs_file();
  if (!f)
  {
    s->mio->unlock();
    return;
  }
  char line_1[256], line_2[256];
  if (read_freqs_line(f, line_1, sizeof line_1) && read_freqs_line(f, line_2, sizeof line_2))
  {
    s->display->set_line_1(line_1, true);
    s->display->set_line_2(line_2, true);
    s->display->draw();
  }
  fclose(f);
  // Released before the hold, which takes the lock itself when it has self-test news to draw.
  s->mio->unlock();
  s->hold(10);
}

void show_temperatures(front_panel_screen* s)
{
  chip_temperatures t;
  // Without readings the cycle goes straight on to the next banner, with no hold.
  if (!read_chip_temperatures(AMS_DIRECTORY, &t))
    return;
  char line_1[32], line_2[32];
  format_chip_temperatures(t, line_1, line_2);
  s->show(line_1, false, line_2, false, 10);
}

}  // namespace

void run_front_panel_cycle(front_panel_screen* s)
{
  play_banner(s);
  show_features(s);
  s->show(" Can Select Any ", false, "ADC Frequency", true, 5);
  s->blank();
  s->show("Use Displayport ", false, "Monitor + Mouse", true, 5);
  s->blank();
  s->show("Use Touchscreen ", false, "Monitor", true, 5);
  s->blank();
  show_address(s);
  show_rates(s);
  show_temperatures(s);
}

int front_panel_main()
{
  auto mio = std::make_unique<mio_ctrl>();
  auto display = std::make_unique<newhaven_display_spi>(mio.get(), DISPLAY_CLK, DISPLAY_CSB,
                                                        DISPLAY_DATA_OUT, DISPLAY_DATA_IN);
  front_panel_screen screen{mio.get(), display.get()};
  for (;;)
    run_front_panel_cycle(&screen);
}
