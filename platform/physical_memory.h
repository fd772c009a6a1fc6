#pragma once

// The seam to the board's physical address space. On the board this is "/dev/mem"; on a host
// it is the virtual board's "physmem" file, whose byte offset is the physical address, so the
// same mmap offsets reach the same registers.

// Opens physical memory read-write with synchronous writes; returns a file descriptor or -1.
int open_physical_memory();
