/*
 * Drives a two-line character display by toggling MIO pins in software. The set_line methods
 * change just the images in memory; draw sends both images, character by character, through write.
 * write and read leave locking to their callers, so draw, clear and the constructor hold the MIO
 * lock around a whole sequence. Each transfer restarts the sample history, which fills as the pins
 * move and is printed at the end when debug is on.
 */
#include "board/newhaven_display_spi.h"
#include "board/pin_waveform.h"

#include "platform/mio_pins.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Controller set-up: C = command, D = data.
struct init_step
{
  bool command;
  uint8_t value;
};
const init_step INITIALISATION[] = {
    {true, 0x2A}, {true, 0x71},  {false, 0x00}, {true, 0x28}, {true, 0x08}, {true, 0x2A},
    {true, 0x79}, {true, 0xD5},  {true, 0x70},  {true, 0x78}, {true, 0x08}, {true, 0x06},
    {true, 0x72}, {false, 0x00}, {true, 0x2A},  {true, 0x79}, {true, 0xDA}, {true, 0x00},
    {true, 0xDC}, {true, 0x00},  {true, 0x81},  {true, 0x7F}, {true, 0xD9}, {true, 0xF1},
    {true, 0xDB}, {true, 0x40},  {true, 0x78},  {true, 0x28}, {true, 0x01}, {true, 0x80},
    {true, 0x0C},
};

}  // namespace

void newhaven_set_line(char line[16], const char* text, bool centered)
{
  // strnlen stops at 16, so longer text is cut and the copy below cannot run past the line. The
  // result has no terminating zero.
  int len = (int)strnlen(text, 16);
  // An odd remainder goes to the right: "Hello" has 5 characters, so (16 - 5) / 2 = 5 blanks come
  // before it and 6 after.
  int extra_left = centered ? (16 - len) / 2 : 0;
  memset(line, ' ', 16);
  memcpy(line + extra_left, text, len);
}

uint32_t newhaven_write_frame(uint8_t data, bool command)
{
  uint32_t frame = (uint32_t)(command ? 0xF8 : 0xFA) << 16;
  // Traced for data 0x41: D0 lands in bit 15 and D6 in bit 5, so the low 16 bits are 0x8020 and
  // the data frame is 0xFA8020.
  for (int i = 0; i < 4; i++)
  {
    frame |= (uint32_t)((data >> i) & 1) << (15 - i);
    frame |= (uint32_t)((data >> (4 + i)) & 1) << (7 - i);
  }
  return frame;
}

newhaven_display_spi::newhaven_display_spi(mio_ctrl* m, int clk, int csb, int data_out, int data_in)
    : debug(false),
      mio(m),
      MIO_CLK(clk),
      MIO_CSB(csb),
      MIO_DATA_OUT(data_out),
      MIO_DATA_IN(data_in),
      history_loc(0),
      hist_last_command(false),
      hist_last_read(false),
      hist_last_data(0)
{
  memset(history, 0, sizeof history);
  mio->lock();
  // The idle levels are set before the pins become outputs, so that chip select is already high
  // and the clock low when they start to drive.
  mio->set_MIO_value(MIO_CSB, 1);
  mio->set_MIO_value(MIO_CLK, 0);
  mio->set_MIO_value(MIO_DATA_OUT, 0);
  mio->set_MIO_to_GPIO_output(MIO_CLK);
  mio->set_MIO_to_GPIO_output(MIO_CSB);
  mio->set_MIO_to_GPIO_output(MIO_DATA_OUT);
  mio->set_MIO_to_GPIO_input(MIO_DATA_IN);
  for (const init_step& step : INITIALISATION)
    write(step.value, step.command);
  mio->unlock();
  // The images start blank, but nothing is sent from them until draw is called.
  memset(line_1, ' ', sizeof line_1);
  memset(line_2, ' ', sizeof line_2);
}

void newhaven_display_spi::record()
{
  // A full history drops later samples and keeps the earliest. A write takes 52 samples and a read
  // 36, so a single transfer fits.
  if (history_loc >= MAX_HISTORY)
    return;
  uint8_t sample = 0;
  if (mio->get_MIO_value(MIO_CLK))
    sample |= HIST_CLK;
  if (mio->get_MIO_value(MIO_CSB))
    sample |= HIST_CSB;
  if (mio->get_MIO_value(MIO_DATA_OUT))
    sample |= HIST_DATA_OUT;
  if (mio->get_MIO_value(MIO_DATA_IN))
    sample |= HIST_DATA_IN;
  history[history_loc++] = sample;
}

// Waits first and samples afterwards, so the history shows the levels once they have settled.
void newhaven_display_spi::DELAY()
{
  mio_pin_pause(DELAY_US);
  record();
}

void newhaven_display_spi::send_bits(uint32_t frame, int count)
{
  // Sends the highest of the count bits first. Data changes while the clock is low and is held
  // across the rising edge. Each bit leaves two samples, one with the clock low and one with it
  // high, and the clock ends low for whatever follows.
  for (int bit = count - 1; bit >= 0; bit--)
  {
    mio->set_MIO_value(MIO_DATA_OUT, (frame >> bit) & 1);
    DELAY();
    mio->set_MIO_value(MIO_CLK, 1);
    DELAY();
    mio->set_MIO_value(MIO_CLK, 0);
  }
}

void newhaven_display_spi::write(uint8_t data, bool command)
{
  hist_last_command = command;
  hist_last_data = data;
  hist_last_read = false;
  // Restarting here limits the history to one transfer, which is what end_history describes.
  history_loc = 0;
  mio->set_MIO_value(MIO_CLK, 0);
  mio_pin_pause(DELAY_US);
  record();
  mio->set_MIO_value(MIO_CSB, 0);
  DELAY();
  send_bits(newhaven_write_frame(data, command), 24);
  DELAY();
  mio->set_MIO_value(MIO_CSB, 1);
  DELAY();
  if (debug)
    end_history();
}

uint8_t newhaven_display_spi::read(bool command)
{
  hist_last_command = command;
  hist_last_read = true;
  history_loc = 0;
  mio->set_MIO_value(MIO_CLK, 0);
  DELAY();
  mio->set_MIO_value(MIO_CSB, 0);
  DELAY();
  // These are the start bytes of a write with bit 2 also set. They go out as 8 bits, and the reply
  // is then clocked in while chip select stays low.
  send_bits(command ? 0xFC : 0xFE, 8);
  uint8_t value = 0;
  for (int i = 0; i < 8; i++)
  {
    DELAY();
    // The input is sampled before the rising edge. Bits arrive least significant first, so bit i
    // is shifted to place i: ones in passes 0 and 6 give 0x41. The shift relies on the pin value
    // being 0 or 1.
    int bit = mio->get_MIO_value(MIO_DATA_IN);
    mio->set_MIO_value(MIO_CLK, 1);
    mio_pin_pause(1);
    value |= (uint8_t)(bit << i);
    record();
    mio->set_MIO_value(MIO_CLK, 0);
  }
  hist_last_data = value;
  DELAY();
  mio->set_MIO_value(MIO_CSB, 1);
  DELAY();
  if (debug)
    end_history();
  return value;
}

void newhaven_display_spi::set_line_1(const char* text, bool centered)
{
  newhaven_set_line(line_1, text, centered);
}

void newhaven_display_spi::set_line_2(const char* text, bool centered)
{
  newhaven_set_line(line_2, text, centered);
}

void newhaven_display_spi::draw()
{
  mio->lock();
  // The same command as home_1 sends, followed by the 16 characters of the first image; the second
  // line starts with the command of home_2. The lock spans all 34 writes, so no other lock holder
  // can move the pins in between.
  write_command(0x80);
  for (char c : line_1)
    write_data((uint8_t)c);
  write_command(0xA8);
  for (char c : line_2)
    write_data((uint8_t)c);
  mio->unlock();
}

void newhaven_display_spi::clear()
{
  mio->lock();
  write_command(0x01);
  mio->unlock();
}

void newhaven_display_spi::home_1()
{
  write_command(0x80);
}

void newhaven_display_spi::home_2()
{
  write_command(0xA8);
}

void newhaven_display_spi::end_history()
{
  if (hist_last_read)
    printf("\nSignals for %s read, returning value 0x%02X:\n",
           hist_last_command ? "command" : "data", hist_last_data);
  else
    printf("\nSignals for %s write of value 0x%02X:\n", hist_last_command ? "command" : "data",
           hist_last_data);
  // One label is used per sample with the clock high: 24 in a write and 16 in a read, so 32 labels
  // are enough for both.
  static const char labels[] = "DR76543210                      ";  // 32 positions
  int count = history_loc < MAX_HISTORY ? history_loc : MAX_HISTORY;
  print_pin_waveform(history, count, labels, 32);
}
