/*
 * Builds the command table that scpi_match() searches. add() reads a pattern from left to right,
 * read_node() turning each node into its short and long form, then checks the whole before
 * counting the entry. A bad pattern aborts the program at registration, so it shows at startup of
 * the table and not when a client sends the header.
 */
#include "scpi/scpi_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scpi/scpi_status_commands.h"

[[noreturn]] static void bad_pattern(const char* pattern, const char* why)
{
  printf("ERROR: SCPI command \"%s\": %s\n", pattern, why);
  // abort() does not flush stdio, so the reason could be lost without this.
  fflush(stdout);
  abort();
}

scpi_table::scpi_table() : command_count(0), operations_complete(nullptr), client_closed(nullptr)
{
  // Needs command_count already 0. The 14 status commands take the first entries, leaving 1010 of
  // the 1024.
  scpi_add_status_commands(*this);
}

// One node of a pattern: letters (upper case the short form), then '#' for a suffix.
static const char* read_node(const char* pattern, const char* p, scpi_command& c, bool optional)
{
  if (c.node_count == SCPI_MAX_NODES)
    bad_pattern(pattern, "too many nodes");
  scpi_pattern_node& node = c.nodes[c.node_count++];
  node.optional = optional;
  node.suffix = -1;
  int n = 0, short_n = 0;
  bool lower_seen = false;
  for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); p++)
  {
    if (n == SCPI_MNEMONIC_MAX)
      bad_pattern(pattern, "a node longer than 12 letters");
    // The loop admits letters only, and in ASCII the upper case ones come first, so one comparison
    // tells them apart.
    bool is_upper = *p <= 'Z';
    // "FREQuency" gives FREQ and FREQUENCY; "FreQ" stops here, as its capitals are not all at the
    // start.
    if (is_upper && lower_seen)
      bad_pattern(pattern, "a short form that is not the start of its node");
    lower_seen = lower_seen || !is_upper;
    node.long_form[n++] = is_upper ? *p : (char)(*p - 'a' + 'A');
    if (is_upper)
      node.short_form[short_n++] = *p;
  }
  if (n == 0)
    bad_pattern(pattern, "an empty node");
  node.long_form[n] = 0;
  node.short_form[short_n] = 0;
  if (*p == '#')
  {
    if (c.suffix_count == SCPI_MAX_SUFFIXES)
      bad_pattern(pattern, "too many suffixes");
    // Suffixes are numbered across the whole header: in "CALCulate#:MARKer#" CALCulate has index 0
    // and MARKer 1.
    node.suffix = c.suffix_count++;
    p++;
  }
  return p;
}

scpi_command* scpi_table::add(const char* pattern, scpi_handler handler, int min_parameters,
                              int max_parameters, const scpi_suffix_range* suffix_ranges,
                              int suffix_range_count)
{
  if (command_count == SCPI_MAX_COMMANDS)
    bad_pattern(pattern, "the table is full");
  if (!handler || min_parameters < 0 || max_parameters < min_parameters ||
      max_parameters > SCPI_MAX_PARAMETERS)
    bad_pattern(pattern, "no handler or bad parameter counts");
  // Filled in place but not counted until the end. The array never moves, so the returned pointer
  // stays good for setting tag.
  scpi_command& c = commands[command_count];
  memset(&c, 0, sizeof c);
  c.pattern = pattern;
  c.handler = handler;
  c.min_parameters = min_parameters;
  c.max_parameters = max_parameters;
  const char* p = pattern;
  if (*p == '*')
  {
    c.common = true;
    p = read_node(pattern, p + 1, c, false);
    if (c.suffix_count)
      bad_pattern(pattern, "a common command with a suffix");
  }
  else
  {
    // For "[:SENSe]:FREQuency?" the first turn reads the optional SENSE, the second FREQUENCY, and
    // '?' ends the loop.
    for (;;)
    {
      if (*p == '[')
      {
        p++;
        if (*p == ':')
          p++;
        p = read_node(pattern, p, c, true);
        if (*p++ != ']')
          bad_pattern(pattern, "an unclosed '['");
      }
      else
      {
        if (*p == ':')
          p++;
        p = read_node(pattern, p, c, false);
      }
      if (*p != ':' && *p != '[')
        break;
    }
  }
  if (*p == '?')
  {
    c.query = true;
    p++;
  }
  if (*p)
    bad_pattern(pattern, "characters after the header");
  // With every node optional, an empty header would match.
  bool required = false;
  for (int i = 0; i < c.node_count; i++)
    required = required || !c.nodes[i].optional;
  if (!required)
    bad_pattern(pattern, "no node that must be sent");
  // Comes before the ranges are read, so a null suffix_ranges with count 0 is not dereferenced.
  if (suffix_range_count != c.suffix_count)
    bad_pattern(pattern, "not one range per '#'");
  for (int i = 0; i < c.suffix_count; i++)
  {
    if (suffix_ranges[i].min < 0 || suffix_ranges[i].max < suffix_ranges[i].min)
      bad_pattern(pattern, "an empty suffix range");
    c.suffixes[i] = suffix_ranges[i];
  }
  command_count++;
  return &c;
}
