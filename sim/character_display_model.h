#pragma once

#include "sim/serial_chip_model.h"

#include <cstdint>
#include <string>

// DDRAM of the front-panel module: line 1 starts at address 0x00, line 2 at 0x28, 40 each.
constexpr int DISPLAY_DDRAM_SIZE = 0x50;
constexpr int DISPLAY_LINE_2_ADDRESS = 0x28;

struct character_display_model_state
{
  uint32_t magic;
  uint8_t ddram[DISPLAY_DDRAM_SIZE];
  uint8_t address;
  uint8_t display_on;
  uint8_t extended;        // RE: extended instruction set
  uint8_t oled_commands;   // SD: OLED characterization commands
  uint8_t parameter_next;  // the next data byte is a parameter of the last command
};

constexpr uint32_t CHARACTER_DISPLAY_MODEL_MAGIC = 0x4F4C4501;

bool load_character_display_model_state(character_display_model_state* s);
// The 16 visible characters of both lines.
void character_display_text(const character_display_model_state& s, char line_1[17],
                            char line_2[17]);

// The two-line, 16-character OLED module: frames of a start byte (five 1s, read/write, register
// select, 0) and the data byte as two nibbles, least significant bit first.
class character_display_model : public serial_chip_model
{
 public:
  character_display_model_state* state;  // mapped from the virtual board

  character_display_model(int csb, int clk, int sdi);
  int output_level() override;

  static void command(character_display_model_state* s, uint8_t c);
  static void data(character_display_model_state* s, uint8_t d);

 protected:
  void frame_started() override;
  void frame_ended() override;
  void clock_fell() override;

 private:
  character_display_model_state local_state;  // when the virtual board cannot be mapped
  std::string attached_dir;
  void attach_state();
  bool reading = false;
  uint8_t answer = 0;
};
