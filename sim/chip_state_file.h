#pragma once

#include "sim/virtual_board.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>

// Chip models keep their state in files of the virtual board, so separate programs see one board.
// Saved files are replaced whole (write, then rename), so a reader never sees half of one.
bool load_chip_state(const char* name, void* data, size_t size);
bool save_chip_state(const char* name, const void* data, size_t size);
bool save_board_text(const char* name, const char* text);

// The named state file mapped shared and read-write (created zero-filled when missing), so every
// program driving the pins works on the one chip; null when it cannot be mapped.
void* map_chip_state(const char* name, size_t size);

// Points a model's state at its file in the virtual board it now drives (tests move between
// boards), mapping it once per board directory; a file never written before is powered up. When
// the file cannot be mapped the model works on its local copy.
template <class State, class PowerUp>
void attach_chip_state(State*& state, State* local, std::string& attached_dir, const char* file,
                       uint32_t magic, PowerUp power_up)
{
  const char* dir = virtual_board_dir();
  if (state != local && attached_dir == dir)
    return;
  if (state != local)
    munmap(state, sizeof *state);
  state = local;
  attached_dir = dir;
  if (auto* mapped = (State*)map_chip_state(file, sizeof(State)))
  {
    state = mapped;
    if (state->magic != magic)
      power_up(state);
  }
}
