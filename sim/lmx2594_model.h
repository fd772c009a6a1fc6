#pragma once

#include "sim/serial_chip_model.h"

#include <cstdint>
#include <string>

// What a virtual LMX2594 keeps between program runs.
struct lmx2594_model_state
{
  uint32_t magic;
  uint16_t registers[113];
  uint8_t locked;      // a valid configuration has been calibrated and not changed since
  uint8_t programmed;  // calibrated at least once since power-up
  double vco_hz;
  double output_a_hz;  // 0 when powered down or not locked
  double output_b_hz;
};

constexpr uint32_t LMX2594_MODEL_MAGIC = 0x4C4D5801;

// An LMX2594 synthesizer: 24-bit frames of read bit, 7-bit address and 16-bit data; answers reads
// and shows lock detect on MUXOUT as its register 0 selects; calibrates on FCAL_EN.
class lmx2594_model : public serial_chip_model
{
 public:
  const char* chip_name;
  const char* state_file;
  lmx2594_model_state* state;  // mapped from the virtual board

  lmx2594_model(const char* name, const char* file, int csb, int clk, int sdi);
  int output_level() override;

  // Works out the synthesizer outputs from the registers, as the chip's calibration would.
  static void calibrate(lmx2594_model_state* s, double reference_hz);

 protected:
  void frame_started() override;
  void frame_ended() override;
  void clock_fell() override;

 private:
  lmx2594_model_state local_state;  // when the virtual board cannot be mapped
  std::string attached_dir;
  void attach_state();
  bool reading = false;
  uint16_t answer = 0;
};

bool load_lmx2594_model_state(const char* file, lmx2594_model_state* s);
