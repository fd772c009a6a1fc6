#include "sim/fabric_converter.h"

#include <atomic>

#include "sim/virtual_converter.h"

namespace vc = virtual_converter;

namespace {

// Converter IP versions (major, minor, revision in the top three bytes).
constexpr uint32_t VERSION_GEN3 = 0x02060000;
constexpr uint32_t VERSION_GEN2 = 0x02010000;

// Without its sample clock a tile cannot get past clock configuration.
constexpr uint32_t LAST_STATE_WITHOUT_CLOCK = 10;

// Status bits a tile shows in a state.
uint32_t status_of(uint32_t state, bool clock)
{
  uint32_t status = 0;
  if (clock)
    status |= vc::STATUS_CLOCK_PRESENT;
  if (state >= 3)
    status |= vc::STATUS_SUPPLIES_STABLE;
  if (state >= 11 && clock)
    status |= vc::STATUS_PLL_LOCKED;
  if (state == vc::RUNNING_STATE && clock)
    status |= vc::STATUS_POWERED_UP;
  return status;
}

}  // namespace

void fabric_converter::adc_position(fabric_board board, int hw, int* tile, int* block)
{
  if (board == fabric_board::rfsoc4x2)
    *tile = 2 * (hw / 2), *block = hw % 2;  // two blocks in each of tiles 0 and 2
  else
    *tile = hw / 2, *block = hw % 2;  // two blocks in each of the four tiles
}

void fabric_converter::dac_position(fabric_board board, int entry, int* tile, int* block)
{
  if (board == fabric_board::rfsoc4x2)
    *tile = 2 * entry, *block = 0;  // block 0 of tiles 0 and 2
  else
    *tile = entry / 4, *block = entry % 4;  // four blocks in each of tiles 0 and 1
}

fabric_converter::fabric_converter(const fabric_memory& memory, fabric_board board)
    : memory(memory), board(board)
{
  int tile, block;
  for (int h = 0; h < fabric_adc_count(board); h++)
  {
    adc_position(board, h, &tile, &block);
    block_masks[vc::tile_index(0, tile)] |= 1u << block;
  }
  for (int e = 0; e < fabric_dac_count(board); e++)
  {
    dac_position(board, e, &tile, &block);
    block_masks[vc::tile_index(1, tile)] |= 1u << block;
  }
}

volatile uint32_t& fabric_converter::tile_word(int t, uint32_t offset) const
{
  return memory.word(vc::BASE + vc::tile_offset(t) + offset);
}

void fabric_converter::set_state(int t, uint32_t state, bool clock)
{
  tile_word(t, vc::CURRENT_STATE) = state;
  tile_word(t, vc::STATUS) = status_of(state, clock);
}

void fabric_converter::load(bool adc_clock, bool dac_clock)
{
  bool gen3 = board == fabric_board::rfsoc4x2;
  memory.word(vc::BASE + vc::VERSION) = gen3 ? VERSION_GEN3 : VERSION_GEN2;
  memory.word(vc::BASE + vc::IP_TYPE) = gen3 ? 2 : 1;
  for (int t = 0; t < 8; t++)
  {
    sequences[t] = sequence{};
    if (block_masks[t] == 0)
      continue;
    bool adc = t >= 4;
    tile_word(t, vc::BLOCK_MASK) = block_masks[t];
    for (int b = 0; b < 4; b++)
    {
      if (!(block_masks[t] >> b & 1))
        continue;
      memory.word(vc::BASE + vc::block_offset(t, b, vc::NYQUIST_ZONE)) = 1;
      if (adc)
      {
        memory.word(vc::BASE + vc::block_offset(t, b, vc::DITHER)) = 1;
        memory.word(vc::BASE + vc::block_offset(t, b, vc::CALIBRATION_MODE)) = gen3 ? 0 : 2;
      }
    }
    set_state(t, vc::RUNNING_STATE, adc ? adc_clock : dac_clock);
  }
  // Published last: the driver finds the converter only once it is complete.
  memory.word(vc::BASE + vc::LOADED) = vc::LOADED_MARK;
}

void fabric_converter::begin(int t, uint32_t restart_state, int64_t now_ns, bool clock)
{
  sequence& s = sequences[t];
  s.running = true;
  s.restart_state = restart_state;
  s.end = restart_state & 0xFF;
  uint32_t start = restart_state >> 8 & 0xFF;
  // State 0 would read as an absent tile; a sequence starts at 1 at the lowest.
  uint32_t first = start < 1 ? 1 : start;
  if (s.end < first)
    s.end = first;
  if (s.end > vc::RUNNING_STATE)
    s.end = vc::RUNNING_STATE;
  tile_word(t, vc::RESTART) = 1;
  set_state(t, first, clock);
  s.next_ns = now_ns + STATE_STEP_NS;
}

// A board's converter has no registers where a tile is missing: whatever the program writes
// there reads zero again, restart words included, so its waits for the tiles end at once.
void fabric_converter::clear_absent_tiles()
{
  for (int t = 0; t < 8; t++)
    if (!block_masks[t])
      for (uint32_t at = 0; at < vc::TILE_REGISTERS_LENGTH; at += 4)
        if (tile_word(t, at) != 0)
          tile_word(t, at) = 0;
}

bool fabric_converter::step(int64_t now_ns, bool adc_clock, bool dac_clock)
{
  clear_absent_tiles();
  volatile uint32_t& reset = memory.word(vc::BASE + vc::MASTER_RESET);
  if (reset != 0)
  {
    // Master reset: every tile runs its whole power-on sequence again, done within this pass.
    // The program writes the reset and reads the tiles' restart words in the same instant, which
    // a polling simulator cannot answer in time; a sequence walked over milliseconds would show
    // it tiles half-way up in the report that follows. The reset word clears last: whoever
    // sees it cleared sees the tiles' new states.
    for (int t = 0; t < 8; t++)
      if (block_masks[t])
      {
        bool clock = t >= 4 ? adc_clock : dac_clock;
        tile_word(t, vc::RESTART_STATE) = vc::RUNNING_STATE;
        tile_word(t, vc::RESTART) = 0;
        sequences[t] = sequence{};
        set_state(t, clock ? vc::RUNNING_STATE : LAST_STATE_WITHOUT_CLOCK, clock);
      }
    std::atomic_thread_fence(std::memory_order_release);
    reset = 0;
  }
  bool busy = false;
  for (int t = 0; t < 8; t++)
  {
    if (!block_masks[t])
      continue;
    bool clock = t >= 4 ? adc_clock : dac_clock;
    sequence& s = sequences[t];
    uint32_t restart_state = tile_word(t, vc::RESTART_STATE);
    if (tile_word(t, vc::RESTART) != 0 && (!s.running || restart_state != s.restart_state))
      begin(t, restart_state, now_ns, clock);  // a new request, or a new target during a sequence
    if (!s.running)
    {
      // The status follows the sample clock (a clock lost stops the tile's PLL).
      set_state(t, tile_word(t, vc::CURRENT_STATE), clock);
      continue;
    }
    busy = true;
    uint32_t state = tile_word(t, vc::CURRENT_STATE);
    while (s.running && now_ns >= s.next_ns)
    {
      if (state < s.end)
        state++;
      if (!clock && state > LAST_STATE_WITHOUT_CLOCK)
        state = LAST_STATE_WITHOUT_CLOCK;
      s.next_ns += STATE_STEP_NS;
      if (state >= s.end || (!clock && state == LAST_STATE_WITHOUT_CLOCK))
        s.running = false;
    }
    set_state(t, state, clock);
    // The restart word clears after the final state is in place, as for the master reset.
    if (!s.running)
    {
      std::atomic_thread_fence(std::memory_order_release);
      tile_word(t, vc::RESTART) = 0;
    }
  }
  return busy;
}

bool fabric_converter::request_waiting() const
{
  if (memory.word(vc::BASE + vc::MASTER_RESET) != 0)
    return true;
  for (int t = 0; t < 8; t++)
  {
    const sequence& s = sequences[t];
    if (block_masks[t] && tile_word(t, vc::RESTART) != 0 &&
        (!s.running || tile_word(t, vc::RESTART_STATE) != s.restart_state))
      return true;
  }
  return false;
}

int fabric_converter::dac_nyquist_zone(int dac_entry) const
{
  int tile, block;
  dac_position(board, dac_entry, &tile, &block);
  int t = vc::tile_index(1, (uint32_t)tile);
  if (!(block_masks[t] >> block & 1))
    return 1;
  uint32_t zone = memory.word(vc::BASE + vc::block_offset(t, block, vc::NYQUIST_ZONE));
  return zone == 2 ? 2 : 1;
}
