#pragma once

#include "board/pin_waveform.h"
#include "board/mio_ctrl.h"

#include <cstdint>

// The front panel's two-line, 16-character display on four MIO pins. Keeps an image of both
// lines and writes it on request.
class newhaven_display_spi
{
 public:
  static constexpr int MAX_HISTORY = 100;
  static constexpr int DELAY_US = 1;
  static constexpr uint8_t HIST_CLK = PIN_SAMPLE_CLK, HIST_CSB = PIN_SAMPLE_CSB,
                           HIST_DATA_OUT = PIN_SAMPLE_DATA_OUT, HIST_DATA_IN = PIN_SAMPLE_DATA_IN;

  bool debug;
  mio_ctrl* mio;
  char line_1[16];
  char line_2[16];
  int32_t MIO_CLK;
  int32_t MIO_CSB;
  int32_t MIO_DATA_OUT;
  int32_t MIO_DATA_IN;
  int32_t history_loc;
  uint8_t history[MAX_HISTORY];
  bool hist_last_command;
  bool hist_last_read;
  uint8_t hist_last_data;

  newhaven_display_spi(mio_ctrl* mio, int clk, int csb, int data_out, int data_in);

  void set_line_1(const char* text, bool centered);
  void set_line_2(const char* text, bool centered);
  void draw();
  void clear();
  void home_1();
  void home_2();
  void set_debug(bool on) { debug = on; }

  // Callers hold the MIO lock.
  void write(uint8_t data, bool command);
  uint8_t read(bool command);
  void write_command(uint8_t c) { write(c, true); }
  void write_data(uint8_t d) { write(d, false); }
  uint8_t read_command() { return read(true); }
  uint8_t read_data() { return read(false); }

  void end_history();

 private:
  void DELAY();
  void record();
  void send_bits(uint32_t frame, int count);
};

// Fills a 16-character line: the first 16 characters of text, blank-padded, centred if asked.
void newhaven_set_line(char line[16], const char* text, bool centered);

// The 24-bit frame that writes a byte: start byte, then D0-D3 and D4-D7, each nibble least
// significant bit first and followed by four zeros.
uint32_t newhaven_write_frame(uint8_t data, bool command);
