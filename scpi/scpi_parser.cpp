#include "scpi/scpi_parser.h"

scpi_parser::scpi_parser(char* data, size_t length) : data(data), length(length), position(0) {}

int scpi_parser::next(scpi_unit_syntax&)
{
  return SCPI_PARSE_END;
}

bool scpi_mnemonic_matches(const char*, int, const char*, const char*)
{
  return false;
}
