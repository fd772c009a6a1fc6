#pragma once
// Error and event codes of IEEE 488.2 and SCPI-99 with their standard texts. A code's hundreds
// tell its class and so the bit of the standard event status register it sets: -1xx command
// error (bit 5), -2xx execution error (bit 4), -3xx device-dependent error (bit 3), -4xx query
// error (bit 2). Positive codes are the instrument's own and count as device-dependent.

enum
{
  SCPI_NO_ERROR = 0,
  SCPI_COMMAND_ERROR = -100,
  SCPI_INVALID_CHARACTER = -101,
  SCPI_SYNTAX_ERROR = -102,
  SCPI_INVALID_SEPARATOR = -103,
  SCPI_DATA_TYPE_ERROR = -104,
  SCPI_PARAMETER_NOT_ALLOWED = -108,
  SCPI_MISSING_PARAMETER = -109,
  SCPI_HEADER_ERROR = -110,
  SCPI_HEADER_SEPARATOR_ERROR = -111,
  SCPI_MNEMONIC_TOO_LONG = -112,
  SCPI_UNDEFINED_HEADER = -113,
  SCPI_SUFFIX_OUT_OF_RANGE = -114,
  SCPI_NUMERIC_DATA_ERROR = -120,
  SCPI_INVALID_CHARACTER_IN_NUMBER = -121,
  SCPI_EXPONENT_TOO_LARGE = -123,
  SCPI_TOO_MANY_DIGITS = -124,
  SCPI_INVALID_SUFFIX = -131,
  SCPI_SUFFIX_TOO_LONG = -134,
  SCPI_SUFFIX_NOT_ALLOWED = -138,
  SCPI_INVALID_CHARACTER_DATA = -141,
  SCPI_CHARACTER_DATA_TOO_LONG = -144,
  SCPI_INVALID_STRING_DATA = -151,
  SCPI_INVALID_BLOCK_DATA = -161,
  SCPI_EXPRESSION_NOT_ALLOWED = -178,
  SCPI_EXECUTION_ERROR = -200,
  SCPI_COMMAND_PROTECTED = -203,
  SCPI_SETTINGS_CONFLICT = -221,
  SCPI_DATA_OUT_OF_RANGE = -222,
  SCPI_TOO_MUCH_DATA = -223,
  SCPI_ILLEGAL_PARAMETER_VALUE = -224,
  SCPI_OUT_OF_MEMORY = -225,
  SCPI_DATA_STALE = -230,
  SCPI_HARDWARE_ERROR = -240,
  SCPI_HARDWARE_MISSING = -241,
  SCPI_DEVICE_ERROR = -300,
  SCPI_SELF_TEST_FAILED = -330,
  SCPI_QUEUE_OVERFLOW = -350,
  SCPI_INPUT_BUFFER_OVERRUN = -363,
  SCPI_QUERY_ERROR = -400,
  SCPI_QUERY_INTERRUPTED = -410,
};

// The standard text of a code ("Undefined header"); "Device-specific error" for a positive or
// unknown code.
const char* scpi_error_text(int code);

// The event status register bit the code sets (a mask, e.g. 0x20 for -1xx); 0 for code 0.
int scpi_error_event_bit(int code);
