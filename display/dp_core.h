#pragma once
// The ZynqMP DisplayPort controller's registers, read directly: a connector can look trained
// while the PHY is unlocked, the transmitter off or a training pattern still running.

#include <cstdint>

constexpr uint32_t DP_CORE_ADDRESS = 0xFD4A0000;
constexpr uint32_t DP_CORE_MAP_LENGTH = 1020;

// Maps the register block (through physical memory); failures end the program with status 20.
volatile uint32_t* map_dp_core(bool verbose);
// The same for the checks after start-up: a failure there is passing trouble (a process out of
// descriptors, say), so it is reported once, when it begins, and null is returned; the next
// check tries again, and its success after failures is reported too.
volatile uint32_t* map_dp_core_again();
void unmap_dp_core(volatile uint32_t* core);
// Link rate valid, no training pattern, scrambling on, PLL locked, transmitting.
bool dp_core_ok(volatile uint32_t* core, bool verbose);
