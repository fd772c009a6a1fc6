/*
 * Sends register writes to the chip over its link and reads registers or a status signal back the
 * same way.
 */
#include "board/lmk04828.h"

#include "util/exit_status.h"

#include <cstdlib>

void LMK04828::configure(const uint32_t table[], int count)
{
  printf("Configuring with %d writes to LMK04828 at comm path ", count);
  if (link)
    link->print_comm_path(stdout);
  printf("\n");
  for (int i = 0; i < count && link; i++)
  {
    // An entry 0x016E13 splits into address 0x16E and value 0x13, which the rule below replaces
    // with 0x3B.
    int address = (table[i] >> 8) & 0x7FFF;
    uint8_t value = table[i] & 0xFF;
    // Both status pins keep carrying read-back data while the table goes in.
    if (address == 0x15F || address == 0x16E)
      value = LMK04828_LD2_SPI_READBACK;
    link->write_16a_8d(address, value);
  }
}

void LMK04828::write_register(int address, uint8_t value)
{
  if (link)
    link->write_16a_8d(address, value);
}

uint8_t LMK04828::read_register(int address)
{
  if (!link)
    return 0;
  if (address < 0 || address > 8191)
  {
    printf("Invalid read register in LMK04828\n");
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  return link->read_16a_8d(address, nullptr);
}

uint8_t LMK04828::read_status(uint8_t selection)
{
  if (!link)
    return 0;
  // With the selection in place, the read samples that signal instead of register 0. The selection
  // stays until 0x16E is written again.
  link->write_16a_8d(0x16E, selection);
  return link->read_16a_8d(0, nullptr);
}
