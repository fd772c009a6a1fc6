#pragma once

// Host build only: opens the virtual board's physmem read-write (making the board directory and
// the sparse file when missing, so a board without a design reads zeros); -1 on failure.
int open_virtual_physmem();
