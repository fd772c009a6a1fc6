#include "scpi/scpi_table.h"

scpi_table::scpi_table() : command_count(0), operations_complete(nullptr), client_closed(nullptr) {}

scpi_command* scpi_table::add(const char*, scpi_handler, int, int, const scpi_suffix_range*, int)
{
  return &commands[0];
}
