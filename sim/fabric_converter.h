#pragma once

#include "sim/fabric_bench.h"
#include "sim/fabric_memory.h"

#include <cstdint>

// The RF data converter's registers: which tiles and blocks the board has, the block settings
// the driver keeps, master reset and the tiles' power-on sequences.
class fabric_converter
{
 public:
  // Time per state of a power-on sequence; a whole sequence takes under 4 ms.
  static constexpr int64_t STATE_STEP_NS = 250000;

  fabric_converter(const fabric_memory& memory, fabric_board board);

  // Writes the converter as a freshly loaded design has it: tiles running, blocks in zone 1.
  void load(bool adc_clock, bool dac_clock);
  // Serves master reset and restart requests and advances running sequences. True while a
  // sequence runs (the caller then polls often).
  bool step(int64_t now_ns, bool adc_clock, bool dac_clock);
  // True when a master reset or a tile restart waits to be served (the caller then reads the
  // clocks afresh: a sequence started on a stale reading would stop at clock configuration).
  bool request_waiting() const;

  // Nyquist zone of a block as the driver set it (1 or 2); 1 for a block that does not exist.
  int dac_nyquist_zone(int dac_entry) const;

  // Tile and block of a converter entry (inventory order).
  static void adc_position(fabric_board board, int hw, int* tile, int* block);
  static void dac_position(fabric_board board, int entry, int* tile, int* block);

 private:
  struct sequence
  {
    bool running = false;
    uint32_t end = 0;
    uint32_t restart_state = 0;
    int64_t next_ns = 0;
  };

  const fabric_memory& memory;
  fabric_board board;
  uint32_t block_masks[8] = {};
  sequence sequences[8];

  volatile uint32_t& tile_word(int t, uint32_t offset) const;
  void begin(int t, uint32_t restart_state, int64_t now_ns, bool clock);
  void set_state(int t, uint32_t state, bool clock);
  void clear_absent_tiles();
};
