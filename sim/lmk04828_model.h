#pragma once

#include "sim/serial_chip_model.h"

#include <cstdint>
#include <string>

struct lmk04828_model_state
{
  uint32_t magic;
  uint8_t registers[0x2000];
};

constexpr uint32_t LMK04828_MODEL_MAGIC = 0x4C4D4B01;

// Lock state the LMK04828's registers give on the virtual board's reference inputs.
struct lmk04828_status
{
  bool pll1_locked;
  bool pll2_locked;
  bool holdover;
  double vco_hz;
};

lmk04828_status lmk04828_status_of(const lmk04828_model_state& s);
bool load_lmk04828_model_state(lmk04828_model_state* s);

// An LMK04828 clock conditioner: 24-bit frames of read bit, 15-bit address and 8-bit data; its
// Status_LD2 pin carries read-back data or the status signal register 0x16E selects.
class lmk04828_model : public serial_chip_model
{
 public:
  lmk04828_model_state* state;  // mapped from the virtual board

  lmk04828_model(int csb, int clk, int sdi);
  int output_level() override;

 protected:
  void frame_started() override;
  void frame_ended() override;
  void clock_fell() override;

 private:
  lmk04828_model_state local_state;  // when the virtual board cannot be mapped
  std::string attached_dir;
  void attach_state();
  bool reading = false;
  uint8_t answer = 0;
};
