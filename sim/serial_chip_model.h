#pragma once

#include <cstdint>

// A chip on a chip-select/clock/data serial bus: frames begin when its chip select falls and end
// when it rises; it takes a data bit on each rising clock edge and, when it answers a read,
// moves its answer to the next bit on each falling edge after the command bits.
class serial_chip_model
{
 public:
  int csb_pin;
  int clk_pin;
  int sdi_pin;

  bool selected = false;
  int bits_in = 0;
  uint64_t word_in = 0;
  int answer_level = 0;

  serial_chip_model(int csb, int clk, int sdi) : csb_pin(csb), clk_pin(clk), sdi_pin(sdi) {}
  virtual ~serial_chip_model() = default;

  // prev and now hold the level of every MIO pin before and after the latest register write.
  void pins_changed(const uint8_t* prev, const uint8_t* now);

  // The level the chip drives on its data output while selected.
  virtual int output_level() = 0;

 protected:
  virtual void frame_started() = 0;
  virtual void frame_ended() = 0;
  // Called on each falling clock edge of a frame after the bits taken so far.
  virtual void clock_fell() {}
};
