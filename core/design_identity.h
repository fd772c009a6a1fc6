#pragma once

#include <cstdint>

// The fabric design's identity block: device DNA and the design version.
class design_identity
{
 public:
  uint32_t dna0;
  uint32_t dna1;
  uint32_t dna2;
  uint32_t version;  // 31-24: 0xDC for a design matching this software; then major, minor, patch

  int major() const { return (version >> 16) & 0xFF; }
  int minor() const { return (version >> 8) & 0xFF; }
  int patch() const { return version & 0xFF; }
};

// The design version this software is made for; a design of another major or minor version
// has other registers.
constexpr int SOFTWARE_MAJOR = 4, SOFTWARE_MINOR = 3, SOFTWARE_PATCH = 0;

design_identity read_design_identity();
bool design_matches(const design_identity& identity);
