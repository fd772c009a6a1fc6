#pragma once

// Host build only: where the virtual board keeps its state. "$QEV_BOARD_DIR", or
// "/dev/shm/qev-board" when that is unset or empty.
const char* virtual_board_dir();

// Creates the directory (and its parents) when missing; false when it cannot be made.
bool ensure_virtual_board_dir();

// Size of the physmem file: the whole 32-bit physical address space, sparse.
constexpr unsigned long long VIRTUAL_PHYSMEM_SIZE = 1ull << 32;
