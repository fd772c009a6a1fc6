#include "tools/front_panel/banner.h"

#include <cstring>
#include <unistd.h>

namespace {

// Held frames of the slogan beat, then the pause without the lock and the closing frame.
struct beat
{
  const char* text;
  double seconds;
};
const beat SLOGAN_BEAT[] = {
    {"Sample.", 0.4},   {"Sample. See.", 0.4}, {"Sample.See.Know.", 1.0},
    {"See.Know.", 0.4}, {"Know.", 0.4},
};
const double SLOGAN_PAUSE_SECONDS = 0.6;
const double SLOGAN_CLOSE_SECONDS = 0.4;

const char* const WEB_ADDRESS_ON = "> qev.example <";
const char* const WEB_ADDRESS_OFF = "  qev.example  ";
const int BLINKS = 10;

void draw_frame(newhaven_display_spi* d, const char* line_1, const char* line_2, bool centered_2)
{
  d->set_line_1(line_1, true);
  d->set_line_2(line_2, centered_2);
  d->draw();
}

// The lock is let go for a moment between the parts of the banner.
void between_parts(mio_ctrl* mio)
{
  mio->unlock();
  usleep(100);
  mio->lock();
}

// A word enters line 2 from the right, one column per frame, until it is centred; then it joins
// the words already on line 1.
void fly_in(newhaven_display_spi* d, char* settled, const char* word)
{
  int len = (int)strlen(word);
  int centre = (16 - len) / 2;
  for (int column = 15; column >= centre; column--)
  {
    char line_2[17];
    memset(line_2, ' ', 16);
    int visible = len < 16 - column ? len : 16 - column;
    memcpy(line_2 + column, word, visible);
    line_2[16] = 0;
    draw_frame(d, settled, line_2, false);
  }
  if (settled[0])
    strcat(settled, " ");
  strcat(settled, word);
  draw_frame(d, settled, "", false);
}

}  // namespace

void play_banner(front_panel_screen* screen)
{
  mio_ctrl* mio = screen->mio;
  newhaven_display_spi* d = screen->display;
  char settled[40] = "";

  mio->lock();
  fly_in(d, settled, "Qev");
  between_parts(mio);
  fly_in(d, settled, "Instruments");
  between_parts(mio);

  for (int round = 0; round < 2; round++)
  {
    // The beat is held with the lock; only its pause lets a clock configuration in.
    for (const beat& b : SLOGAN_BEAT)
    {
      draw_frame(d, BANNER_MAKER_LINE, b.text, true);
      sleep_seconds(b.seconds);
    }
    mio->unlock();
    screen->hold(SLOGAN_PAUSE_SECONDS);
    mio->lock();
    draw_frame(d, BANNER_MAKER_LINE, "", true);
    sleep_seconds(SLOGAN_CLOSE_SECONDS);
  }
  between_parts(mio);

  for (int i = 0; i < BLINKS; i++)
  {
    draw_frame(d, BANNER_MAKER_LINE, WEB_ADDRESS_ON, true);
    draw_frame(d, BANNER_MAKER_LINE, WEB_ADDRESS_OFF, true);
  }
  draw_frame(d, BANNER_MAKER_LINE, WEB_ADDRESS_ON, true);
  mio->unlock();
}
