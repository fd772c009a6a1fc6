#pragma once

// Host build only: opens the virtual board's physmem read-write (making the board directory and
// the sparse file when missing, so a board without a design reads zeros); -1 on failure.
int open_virtual_physmem();

// Opens the physmem of a board directory that exists, making nothing; -1 when it is missing. For
// the fabric, which must never bring back a board that was removed under it.
int open_existing_virtual_physmem();
