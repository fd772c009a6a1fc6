#pragma once
// The syntax of one program message: its units (split at ';'), each a header and parameters.
// The parser checks the syntax of a whole unit before it is run; strings are decoded in place
// in the message, so the message must be writable.

#include <cstddef>

#include "scpi/scpi_call.h"
#include "scpi/scpi_table.h"

class scpi_header_node
{
 public:
  const char* name;  // the mnemonic as sent, without its suffix
  int length;
  int suffix;  // 1 when not sent
  bool has_suffix;
};

class scpi_unit_syntax
{
 public:
  bool absolute;  // began with ':' (the path returns to the root)
  bool common;    // "*XXX": nodes[0] is the mnemonic after '*'
  bool query;
  scpi_header_node nodes[SCPI_MAX_NODES];
  int node_count;
  scpi_parameter parameters[SCPI_MAX_PARAMETERS];
  int parameter_count;
};

enum
{
  SCPI_PARSE_UNIT = 1,  // a unit was read
  SCPI_PARSE_END = 0,   // the message has no more units
};

class scpi_parser
{
 public:
  char* data;
  size_t length;
  size_t position;

  scpi_parser(char* data, size_t length);

  // Reads the next unit: SCPI_PARSE_UNIT, SCPI_PARSE_END, or a negative error code (the
  // message is then not read further).
  int next(scpi_unit_syntax& unit);
};

// Whether a mnemonic sent (length bytes, any case) is the short or the long form of a node.
bool scpi_mnemonic_matches(const char* sent, int length, const char* short_form,
                           const char* long_form);
