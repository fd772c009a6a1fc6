#pragma once

#include <cstddef>

// Chip models keep their state in files of the virtual board, so separate programs see one board.
// Files are replaced whole (write, then rename), so a reader never sees half a state.
bool load_chip_state(const char* name, void* data, size_t size);
bool save_chip_state(const char* name, const void* data, size_t size);
bool save_board_text(const char* name, const char* text);
