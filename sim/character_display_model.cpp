/*
 * Models a serial character display whose state is shared through a board file. frame_started
 * attaches that state, clock_fell recognises a read after the start byte and shifts out the
 * answer, and frame_ended decodes a complete write and passes it to command or data.
 */
#include "sim/character_display_model.h"

#include "sim/chip_state_file.h"

#include <cstring>

namespace {

const char* const STATE_FILE = "character_display.state";

void power_up_state(character_display_model_state* s)
{
  memset(s, 0, sizeof *s);
  memset(s->ddram, ' ', sizeof s->ddram);
  s->magic = CHARACTER_DISPLAY_MODEL_MAGIC;
}

}  // namespace

bool load_character_display_model_state(character_display_model_state* s)
{
  // A missing, short or foreign file falls through to the power-up state, so *s is usable even
  // when this returns false.
  if (load_chip_state(STATE_FILE, s, sizeof *s) && s->magic == CHARACTER_DISPLAY_MODEL_MAGIC)
    return true;
  power_up_state(s);
  return false;
}

void character_display_text(const character_display_model_state& s, char line_1[17],
                            char line_2[17])
{
  for (int i = 0; i < 16; i++)
  {
    line_1[i] = (char)s.ddram[i];
    line_2[i] = (char)s.ddram[DISPLAY_LINE_2_ADDRESS + i];
  }
  line_1[16] = line_2[16] = 0;
}

character_display_model::character_display_model(int csb, int clk, int sdi)
    : serial_chip_model(csb, clk, sdi), state(&local_state)
{
  power_up_state(&local_state);
}

void character_display_model::attach_state()
{
  attach_chip_state(state, &local_state, attached_dir, STATE_FILE, CHARACTER_DISPLAY_MODEL_MAGIC,
                    [](character_display_model_state* s) { power_up_state(s); });
}

void character_display_model::command(character_display_model_state* s, uint8_t c)
{
  // A new command cancels a parameter byte that is still awaited.
  s->parameter_next = 0;
  if (s->oled_commands)
  {
    if (c == 0x78)
      s->oled_commands = 0;
    return;  // OLED characterization commands and their arguments
  }
  if (c & 0x80)
    s->address = (c & 0x7F) % DISPLAY_DDRAM_SIZE;
  else if (c >= 0x40)
  {
    if (!s->extended)
      return;  // CGRAM address
    if (c == 0x71 || c == 0x72)
      s->parameter_next = 1;  // function selection A / B take one data byte
    else if (c == 0x79)
      s->oled_commands = 1;
  }
  else if (c >= 0x20)
    s->extended = (c >> 1) & 1;
  else if (c >= 0x08)
  {
    if (!s->extended)
      s->display_on = (c >> 2) & 1;
  }
  else if (c == 0x01)
  {
    memset(s->ddram, ' ', sizeof s->ddram);
    s->address = 0;
  }
  else if (c == 0x02 || c == 0x03)
    s->address = 0;
}

void character_display_model::data(character_display_model_state* s, uint8_t d)
{
  // This byte belongs to the previous command, so it is neither stored nor moves the address.
  if (s->parameter_next)
  {
    s->parameter_next = 0;
    return;
  }
  s->ddram[s->address] = d;
  s->address = (s->address + 1) % DISPLAY_DDRAM_SIZE;
}

void character_display_model::frame_started()
{
  attach_state();
  reading = false;
}

void character_display_model::clock_fell()
{
  if (bits_in == 8)
  {
    uint8_t start = word_in & 0xFF;
    // 0xFC reads the address and 0xFE reads ddram; 0xF8 and 0xFA are writes, left for frame_ended.
    reading = (start & 0xF9) == 0xF8 && (start & 0x04);
    if (reading)
    {
      if (start & 0x02)
      {
        answer = state->ddram[state->address];
        state->address = (state->address + 1) % DISPLAY_DDRAM_SIZE;
      }
      else
        answer = state->address & 0x7F;  // busy flag clear
    }
  }
  // The answer leaves lowest bit first: bit 0 when bits_in is 8, bit 7 when it is 15.
  if (reading && bits_in >= 8 && bits_in < 16)
    answer_level = (answer >> (bits_in - 8)) & 1;
}

int character_display_model::output_level()
{
  return reading ? answer_level : 0;
}

void character_display_model::frame_ended()
{
  bool was_read = reading;
  reading = false;
  if (was_read)
    return;
  // A write is one start byte and two data bytes; frames of another length are ignored.
  if (bits_in != 24)
    return;
  uint8_t start = (word_in >> 16) & 0xFF;
  if ((start & 0xFD) != 0xF8)
    return;
  uint32_t w = word_in & 0xFFFF;
  uint8_t value = 0;
  // Each nibble fills the top half of its byte, lowest bit first: 0x8020 decodes to 0x41.
  for (int i = 0; i < 4; i++)
  {
    value |= ((w >> (15 - i)) & 1) << i;       // D0-D3
    value |= ((w >> (7 - i)) & 1) << (4 + i);  // D4-D7
  }
  if (start & 0x02)
    data(state, value);
  else
    command(state, value);
}
