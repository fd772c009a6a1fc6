#pragma once

#include <cstddef>

// Chip models keep their state in files of the virtual board, so separate programs see one board.
// Saved files are replaced whole (write, then rename), so a reader never sees half of one.
bool load_chip_state(const char* name, void* data, size_t size);
bool save_chip_state(const char* name, const void* data, size_t size);
bool save_board_text(const char* name, const char* text);

// The named state file mapped shared and read-write (created zero-filled when missing), so every
// program driving the pins works on the one chip; null when it cannot be mapped.
void* map_chip_state(const char* name, size_t size);
