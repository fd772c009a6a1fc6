/*
 * Maps the identity registers just long enough to copy their four words, so the returned value
 * outlives the mapping, and tests the version's top byte.
 */
#include "core/design_identity.h"

#include "core/fpga_addresses.h"
#include "core/hwalloc.h"

design_identity read_design_identity()
{
  volatile uint32_t* block = hwalloc_block(DESIGN_IDENTITY_ADDRESS, DESIGN_IDENTITY_LENGTH);
  design_identity identity;
  identity.dna0 = block[0];
  identity.dna1 = block[1];
  identity.dna2 = block[2];
  identity.version = block[3];
  hwfree(block, DESIGN_IDENTITY_LENGTH);
  return identity;
}

bool design_matches(const design_identity& identity)
{
  // 0xDC010203 matches, as version 1.2.3; the lower bytes play no part.
  return (identity.version >> 24) == 0xDC;
}
