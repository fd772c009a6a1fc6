/*
 * Runs SPI transfers in software by switching GPIO pins through mio_ctrl. One frame format has a
 * 7-bit address and 16 data bits, the other a 15-bit address and 8 data bits, both sent highest
 * bit first. A transfer goes through begin(), its clocked bits and end(), with wait() pacing each
 * phase and recording the pins for print_waveform(). The mio_ctrl lock must be held from
 * construction through each transfer, since the pin calls exit without it.
 */
#include "board/mio_spi.h"
#include "board/pin_waveform.h"

#include "platform/mio_pins.h"

#include <cstring>
#include <unistd.h>

mio_spi::mio_spi(mio_ctrl* m, int clk, int csb, int data_out, int data_in)
    : debug(false),
      mio(m),
      clk_pin(clk),
      csb_pin(csb),
      data_out_pin(data_out),
      data_in_pin(data_in),
      history_loc(0),
      last_address(0),
      last_data(0),
      last_was_8a_16d(false),
      last_was_16a_8d(false),
      last_was_read(false)
{
  memset(history, 0, sizeof history);
  // Levels are set before the pins become outputs, so chip select starts out high and no transfer
  // appears to begin.
  mio->set_MIO_value(csb_pin, 1);
  mio->set_MIO_value(clk_pin, 0);
  mio->set_MIO_value(data_out_pin, 0);
  mio->set_MIO_to_GPIO_output(clk_pin);
  mio->set_MIO_to_GPIO_output(csb_pin);
  mio->set_MIO_to_GPIO_output(data_out_pin);
  mio->set_MIO_to_GPIO_input(data_in_pin);
}

void mio_spi::print_comm_path(FILE* stream)
{
  fprintf(stream,
          "Software-driven SPI via MIO, driven by GPIO.  CLK=MIO%d, CSB=MIO%d, DATA_OUT=SDI=MIO%d, "
          "DATA_IN=SDO=MIO%d\n",
          clk_pin, csb_pin, data_out_pin, data_in_pin);
}

// One clock phase: a pause, then the pin levels go into the history while there is room.
void mio_spi::wait()
{
  mio_pin_pause(10);
  // A transfer in either format takes 52 samples: 2 in begin(), 2 for each of 24 bits and 2 in
  // end(). When the history is full the pause still happens and only the recording stops.
  if (history_loc < MAX_HISTORY)
  {
    uint8_t sample = 0;
    if (mio->get_MIO_value(clk_pin))
      sample |= HIST_CLK;
    if (mio->get_MIO_value(csb_pin))
      sample |= HIST_CSB;
    if (mio->get_MIO_value(data_out_pin))
      sample |= HIST_DATA_OUT;
    if (mio->get_MIO_value(data_in_pin))
      sample |= HIST_DATA_IN;
    history[history_loc++] = sample;
  }
}

void mio_spi::begin()
{
  // Restarting the history keeps one transfer per waveform. The clock goes low before chip select
  // falls, because the 16a_8d transfers leave it high.
  history_loc = 0;
  mio->set_MIO_value(clk_pin, 0);
  wait();
  mio->set_MIO_value(csb_pin, 0);
  wait();
}

void mio_spi::end()
{
  wait();
  mio->set_MIO_value(csb_pin, 1);
  wait();
  // Printing uses the last_ fields, so they must be set before end() is called.
  if (debug)
    print_waveform();
}

void mio_spi::write_8a_16d(int address, uint16_t data)
{
  last_address = address;
  last_data = data;
  last_was_8a_16d = true;
  last_was_16a_8d = false;
  last_was_read = false;
  // The top bit stays 0 for a write: address 0x25 with data 0x1234 gives 0x251234.
  uint32_t frame = ((uint32_t)(address & 0x7F) << 16) | data;
  begin();
  for (int bit = 23; bit >= 0; bit--)
  {
    // Data changes while the clock is low and gets a full phase to settle before the rising edge.
    mio->set_MIO_value(data_out_pin, (frame >> bit) & 1);
    wait();
    mio->set_MIO_value(clk_pin, 1);
    wait();
    mio->set_MIO_value(clk_pin, 0);
  }
  end();
}

uint16_t mio_spi::read_8a_16d(int address, int* error)
{
  // The top bit marks a read, so address 0x25 is sent as 0xA5.
  uint32_t command = 0x80 | (address & 0x7F);
  begin();
  for (int bit = 7; bit >= 0; bit--)
  {
    mio->set_MIO_value(data_out_pin, (command >> bit) & 1);
    wait();
    mio->set_MIO_value(clk_pin, 1);
    wait();
    mio->set_MIO_value(clk_pin, 0);
  }
  uint16_t value = 0;
  for (int i = 0; i < 16; i++)
  {
    wait();
    // Sampled at the end of the low phase, before the clock rises. The first bit read ends up as
    // bit 15.
    value = (uint16_t)((value << 1) | mio->get_MIO_value(data_in_pin));
    mio->set_MIO_value(clk_pin, 1);
    wait();
    mio->set_MIO_value(clk_pin, 0);
  }
  // The stored address keeps the read flag, so the waveform title shows 0xA5 for address 0x25. The
  // read value is known only now, hence the recording after the loop.
  last_address = (int)command;
  last_data = value;
  last_was_8a_16d = true;
  last_was_16a_8d = false;
  last_was_read = true;
  end();
  if (error)
    *error = 0;
  return value;
}

void mio_spi::write_16a_8d(int address, uint8_t data)
{
  last_address = address;
  last_data = data;
  last_was_8a_16d = false;
  last_was_16a_8d = true;
  last_was_read = false;
  // Address 0x0123 with data 0x45 gives 0x012345, again with a 0 on top for a write.
  uint32_t frame = ((uint32_t)(address & 0x7FFF) << 8) | data;
  begin();
  for (int bit = 23; bit >= 0; bit--)
  {
    mio->set_MIO_value(data_out_pin, (frame >> bit) & 1);
    // Here the clock rests high between bits and falls just after the data is set. The last bit
    // leaves it high through end().
    mio->set_MIO_value(clk_pin, 0);
    wait();
    mio->set_MIO_value(clk_pin, 1);
    wait();
  }
  end();
}

uint8_t mio_spi::read_16a_8d(int address, int* error)
{
  // The read flag is bit 15 in this format: address 0x0123 is sent as 0x8123.
  uint32_t command = 0x8000 | (address & 0x7FFF);
  begin();
  for (int bit = 15; bit >= 0; bit--)
  {
    mio->set_MIO_value(data_out_pin, (command >> bit) & 1);
    mio->set_MIO_value(clk_pin, 0);
    wait();
    mio->set_MIO_value(clk_pin, 1);
    wait();
  }
  uint8_t value = 0;
  for (int i = 0; i < 8; i++)
  {
    // Ends the high phase left by the previous bit; the input is then read after a full low phase.
    mio->set_MIO_value(clk_pin, 0);
    wait();
    value = (uint8_t)((value << 1) | mio->get_MIO_value(data_in_pin));
    mio->set_MIO_value(clk_pin, 1);
    wait();
  }
  last_address = (int)command;
  last_data = value;
  last_was_8a_16d = false;
  last_was_16a_8d = true;
  last_was_read = true;
  end();
  if (error)
    *error = 0;
  return value;
}

void mio_spi::print_waveform()
{
  const char* labels = nullptr;
  if (last_was_8a_16d)
  {
    if (last_was_read)
      printf("\nSignals for read from address 0x%02X, returning value 0x%04X:\n", last_address,
             last_data);
    else
      printf("\nSignals for write to address 0x%02X of value 0x%04X:\n", last_address, last_data);
    // One label per clocked bit, giving its position within its field: 8 for flag and address,
    // then 16 for data. The other format has 16, then 8.
    labels = "76543210FEDCBA9876543210";
  }
  else if (last_was_16a_8d)
  {
    if (last_was_read)
      printf("\nSignals for read from address 0x%04X, returning value 0x%02X:\n", last_address,
             last_data);
    else
      printf("\nSignals for write to address 0x%04X of value 0x%02X:\n", last_address, last_data);
    labels = "FEDCBA987654321076543210";
  }
  else
  {
    // Reached when no transfer has run since the constructor cleared both format flags.
    printf("\nSignals for unknown write type (FIX).\n");
    printf("BAD RECORDING OF BIT SIGNIFICANCE.\n");
    labels = "XXXXXXXXXXXXXXXXXXXXXXXX";
  }
  int count = history_loc < MAX_HISTORY ? history_loc : MAX_HISTORY;
  print_pin_waveform(history, count, labels, 24);
}
