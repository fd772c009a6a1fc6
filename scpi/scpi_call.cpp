#include "scpi/scpi_call.h"

bool scpi_call::number(int, double&, scpi_unit, double, double, double)
{
  return false;
}
bool scpi_call::integer(int, int64_t&, int64_t, int64_t, int64_t)
{
  return false;
}
bool scpi_call::boolean(int, bool&)
{
  return false;
}
bool scpi_call::string(int, const char*&)
{
  return false;
}
bool scpi_call::mnemonic(int, int&, const char* const*, int*)
{
  return false;
}
bool scpi_call::block(int, const unsigned char*&, size_t&)
{
  return false;
}
void scpi_call::error(int, const char*) {}
void scpi_call::reply_integer(int64_t) {}
void scpi_call::reply_double(double) {}
void scpi_call::reply_boolean(bool) {}
void scpi_call::reply_string(const char*) {}
void scpi_call::reply_mnemonic(const char*, int) {}
void scpi_call::reply_text(const char*) {}
void scpi_call::reply_block(const void*, size_t) {}
unsigned char* scpi_call::reply_block_space(size_t)
{
  return nullptr;
}
