#pragma once
// Which registered command a unit's header names. A header that does not begin with ':' or '*'
// continues the path the previous header left (the nodes above its leaf, optional ones
// counted as present).

#include "scpi/scpi_parser.h"
#include "scpi/scpi_table.h"

class scpi_path_node
{
 public:
  const char* long_form;  // the pattern node's
  int suffix;
};

// The command, with the value of each of its '#' in suffix (1 when not sent); nullptr and
// error -113 (no command has the header) or -114 (one has, but a suffix is out of its range).
const scpi_command* scpi_match(const scpi_table& table, const scpi_unit_syntax& unit,
                               const scpi_path_node* path, int path_count, int* suffix, int& error);

// The path a matched command leaves: its nodes but the last, with their suffixes.
int scpi_path_after(const scpi_command& command, const int* suffix, scpi_path_node* path);
