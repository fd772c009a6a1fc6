#pragma once
// What a handler receives: the numeric suffixes of the header, the parameters with typed
// accessors, the reply builder, the client and the caller's context. An accessor that cannot
// give what is asked queues the error and returns false; the handler then returns SCPI_DONE
// without acting.

#include <cstddef>
#include <cstdint>

#include "scpi/scpi_table.h"

class scpi_session;

enum scpi_data_type
{
  SCPI_DATA_NUMBER,     // decimal or #H/#Q/#B non-decimal, with an optional suffix
  SCPI_DATA_CHARACTER,  // a mnemonic: ON, MAX, ASCii, TRACE2
  SCPI_DATA_STRING,     // '...' or "..." (doubled quotes undone)
  SCPI_DATA_BLOCK,      // #<n><length><bytes> or #0<bytes>
};

// Units a number may carry. Multipliers by IEEE 488.2 (EX PE T G MA K M U N P F A; M is milli
// and MA mega, but MHZ is mega-hertz) apply to HZ, S and V; the others take none.
enum scpi_unit
{
  SCPI_UNIT_NONE,
  SCPI_UNIT_HZ,
  SCPI_UNIT_S,
  SCPI_UNIT_DB,
  SCPI_UNIT_DBFS,
  SCPI_UNIT_V,
  SCPI_UNIT_DEG,
  SCPI_UNIT_PCT,
};

class scpi_parameter
{
 public:
  scpi_data_type type;
  // The element as sent: a number without its suffix, a string's or block's contents (a
  // string's quotes undone).
  const char* text;
  size_t length;
  double number;                       // SCPI_DATA_NUMBER: the value before any multiplier
  char suffix[SCPI_MNEMONIC_MAX + 1];  // SCPI_DATA_NUMBER: its suffix, upper case, "" if none
};

class scpi_call
{
 public:
  scpi_session* session;
  const scpi_command* command;
  int client;     // the connection's id, unique while the program runs (0 in-process)
  void* context;  // given to the pass that runs the command
  int suffix[SCPI_MAX_SUFFIXES];  // each '#' of the header in order; 1 when not sent
  scpi_parameter parameters[SCPI_MAX_PARAMETERS];
  int parameter_count;  // within the command's bounds: the library checks them before the call
  int passes;           // 0 on the first call, then how often it returned SCPI_PENDING
  uint64_t state;       // the handler's own across pending calls; 0 on the first

  // A number in the unit's base (Hz, s, dB, dBFS, V, degrees, percent), within [min, max]:
  // MIN, MAX and DEF give min, max and def. Errors: not a number -104, suffix of another unit
  // -131 (a suffix where unit is SCPI_UNIT_NONE -138), out of range -222.
  bool number(int index, double& value, scpi_unit unit, double min, double max, double def);
  // An integer, rounded from the number sent; as number() without a unit.
  bool integer(int index, int64_t& value, int64_t min, int64_t max, int64_t def);
  // ON|OFF or a number (rounded, not 0 is on). Errors: -104 for a string or block, -224 for
  // other character data.
  bool boolean(int index, bool& value);
  // A quoted string; NUL-terminated. Errors: -104 when not a string, -151 when it holds a NUL.
  bool string(int index, const char*& text);
  // Character data chosen from choices, written in SCPI notation and ended by nullptr
  // ({"ASCii", "REAL", nullptr}); value is the index of the choice. A choice ending in '#'
  // takes a numeric suffix (1 when missing), given in suffix; its range is the caller's to
  // check. Errors: -104 when not character data, -224 when no choice matches.
  bool mnemonic(int index, int& value, const char* const* choices, int* suffix = nullptr);
  // A definite or indefinite length block. Errors: -104 when not a block.
  bool block(int index, const unsigned char*& data, size_t& length);

  // Queues an error: its standard text, then ';' and the detail if given.
  void error(int code, const char* detail = nullptr);

  // The reply of a query: values given one after another are separated by ','; the replies of
  // several queries of one message by ';'; the message's reply ends with LF.
  void reply_integer(int64_t value);
  void reply_double(double value);  // %.15g, more digits where the value needs them
  // The shortest text that reads back as the same float (as the CSV export writes curve
  // values); for float data such as traces.
  void reply_float(float value);
  void reply_boolean(bool value);       // 0|1
  void reply_string(const char* text);  // quoted with '"', inner quotes doubled
  // A choice in SCPI notation ("ASCii", "TRACe#") answered in its short form, upper case
  // ("ASC"); suffix, when not 0, is appended.
  void reply_mnemonic(const char* choice, int suffix = 0);
  // Text as it is (e.g. *IDN?'s fields): the caller keeps it free of ';' and LF.
  void reply_text(const char* text);
  void reply_block(const void* data, size_t length);  // #<n><length><bytes>
  // A block of length bytes whose header is written: returns where its bytes go (filled by the
  // caller before returning), or nullptr when the reply would pass its bound (-225 queued).
  unsigned char* reply_block_space(size_t length);
};
