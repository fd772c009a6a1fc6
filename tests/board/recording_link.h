#pragma once

#include "board/config_if.h"

#include <cstdint>
#include <vector>

// A register path that only remembers what was written and answers reads from a table.
class recording_link : public config_if
{
 public:
  struct transfer
  {
    int address;
    uint32_t data;
  };
  std::vector<transfer> writes;
  uint16_t answer_8a_16d = 0;
  uint8_t answer_16a_8d = 0;

  void write_8a_16d(int address, uint16_t data) override { writes.push_back({address, data}); }
  uint16_t read_8a_16d(int, int*) override { return answer_8a_16d; }
  void write_16a_8d(int address, uint8_t data) override { writes.push_back({address, data}); }
  uint8_t read_16a_8d(int, int*) override { return answer_16a_8d; }
  void print_comm_path(FILE* stream) override { fprintf(stream, "recording link"); }
};
