/*
 * Declares a software SPI link that offers the two transfer shapes of config_if: 8-bit address
 * with 16-bit data, and 16-bit address with 8-bit data. Pin samples and details of the last
 * transfer stay in members between calls.
 */
#pragma once

#include "board/pin_waveform.h"
#include "board/config_if.h"
#include "board/mio_ctrl.h"

// SPI driven in software on four MIO pins. Callers hold the MIO lock around every transfer.
class mio_spi : public config_if
{
 public:
  static constexpr int MAX_HISTORY = 100;
  // These equal the shared PIN_SAMPLE bits, so history has the format that print_pin_waveform
  // expects. Changing one alone would mislabel the printed rows.
  static constexpr uint8_t HIST_CLK = PIN_SAMPLE_CLK, HIST_CSB = PIN_SAMPLE_CSB,
                           HIST_DATA_OUT = PIN_SAMPLE_DATA_OUT, HIST_DATA_IN = PIN_SAMPLE_DATA_IN;

  bool debug;
  mio_ctrl* mio;
  int32_t clk_pin;
  int32_t csb_pin;
  int32_t data_out_pin;
  int32_t data_in_pin;
  int32_t history_loc;
  uint8_t history[MAX_HISTORY];
  int32_t last_address;
  int32_t last_data;
  bool last_was_8a_16d;
  bool last_was_16a_8d;
  bool last_was_read;

  mio_spi(mio_ctrl* mio, int clk, int csb, int data_out, int data_in);

  void write_8a_16d(int address, uint16_t data) override;
  uint16_t read_8a_16d(int address, int* error) override;
  void write_16a_8d(int address, uint8_t data) override;
  uint8_t read_16a_8d(int address, int* error) override;
  void print_comm_path(FILE* stream) override;

  void print_waveform();

 private:
  void wait();
  void begin();
  void end();
};
