#pragma once

#include <cstdint>
#include <cstdio>

// A register-access path to a chip. Each framing is one pair of operations; a path overrides the
// framings its chips use. The out-pointer of a read reports trouble on the path: 0 when it went
// well.
class config_if
{
 public:
  virtual ~config_if() = default;
  virtual void write_8a_16d(int address, uint16_t data);
  virtual uint16_t read_8a_16d(int address, int* error);
  virtual void write_16a_8d(int address, uint8_t data);
  virtual uint8_t read_16a_8d(int address, int* error);
  virtual void write_5a_27d(int address, uint32_t data);
  virtual uint32_t read_5a_27d(int address, int* error);
  virtual void print_comm_path(FILE* stream);
};
