/*
 * Maps an error code to its standard text and to the status register bit it raises. Both functions
 * are plain lookups that change no state: the text comes from a linear search of a constant table,
 * the bit from the code's range alone. A code absent from the table therefore still gets the bit
 * of its class.
 */
#include "scpi/scpi_error.h"

#include "scpi/scpi_status.h"

namespace {
struct error_text
{
  int code;
  const char* text;
};

// Searched from the top to the first match, so entries may stand in any order, but a second entry
// for a code would never be reached. Texts are not unique: -225 and -321 both read "Out of
// memory", so a text cannot be turned back into its code.
const error_text error_texts[] = {
    {0, "No error"},
    {-100, "Command error"},
    {-101, "Invalid character"},
    {-102, "Syntax error"},
    {-103, "Invalid separator"},
    {-104, "Data type error"},
    {-105, "GET not allowed"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-110, "Command header error"},
    {-111, "Header separator error"},
    {-112, "Program mnemonic too long"},
    {-113, "Undefined header"},
    {-114, "Header suffix out of range"},
    {-115, "Unexpected number of parameters"},
    {-120, "Numeric data error"},
    {-121, "Invalid character in number"},
    {-123, "Exponent too large"},
    {-124, "Too many digits"},
    {-128, "Numeric data not allowed"},
    {-130, "Suffix error"},
    {-131, "Invalid suffix"},
    {-134, "Suffix too long"},
    {-138, "Suffix not allowed"},
    {-140, "Character data error"},
    {-141, "Invalid character data"},
    {-144, "Character data too long"},
    {-148, "Character data not allowed"},
    {-150, "String data error"},
    {-151, "Invalid string data"},
    {-158, "String data not allowed"},
    {-160, "Block data error"},
    {-161, "Invalid block data"},
    {-168, "Block data not allowed"},
    {-170, "Expression error"},
    {-178, "Expression data not allowed"},
    {-200, "Execution error"},
    {-203, "Command protected"},
    {-210, "Trigger error"},
    {-211, "Trigger ignored"},
    {-213, "Init ignored"},
    {-214, "Trigger deadlock"},
    {-220, "Parameter error"},
    {-221, "Settings conflict"},
    {-222, "Data out of range"},
    {-223, "Too much data"},
    {-224, "Illegal parameter value"},
    {-225, "Out of memory"},
    {-230, "Data corrupt or stale"},
    {-231, "Data questionable"},
    {-240, "Hardware error"},
    {-241, "Hardware missing"},
    {-300, "Device-specific error"},
    {-310, "System error"},
    {-321, "Out of memory"},
    {-330, "Self-test failed"},
    {-350, "Queue overflow"},
    {-360, "Communication error"},
    {-363, "Input buffer overrun"},
    {-400, "Query error"},
    {-410, "Query INTERRUPTED"},
    {-420, "Query UNTERMINATED"},
    {-430, "Query DEADLOCKED"},
    {-440, "Query UNTERMINATED after indefinite response"},
};
}  // namespace

const char* scpi_error_text(int code)
{
  for (const error_text& e : error_texts)
    if (e.code == code)
      return e.text;
  return "Device-specific error";
}

int scpi_error_event_bit(int code)
{
  if (code == 0)
    return 0;
  // -100 to -199 belong here and -200 starts the next class, so -109 raises the command error bit.
  if (code <= -100 && code > -200)
    return SCPI_ESR_COMMAND_ERROR;
  if (code <= -200 && code > -300)
    return SCPI_ESR_EXECUTION_ERROR;
  if (code <= -400 && code > -500)
    return SCPI_ESR_QUERY_ERROR;
  // Takes -300 to -399, positive codes and whatever else the tests above let through, such as -50.
  return SCPI_ESR_DEVICE_ERROR;
}
