/*
 * Finds the command a parsed header names by trying the table's patterns in order. The header's
 * nodes, placed after the remembered path when the header is relative, form one list of elements,
 * which match_from aligns with a pattern by backtracking. From the command found, scpi_path_after
 * derives the path that the next relative header continues.
 */
#include "scpi/scpi_match.h"

#include <cstring>

#include "scpi/scpi_error.h"

namespace {
// One node to match: sent in the header, or taken from the path.
struct element
{
  const char* name;
  int length;
  int suffix;
  bool has_suffix;
  const char* path_long_form;  // set for a path node
};

bool node_matches(const scpi_pattern_node& node, const element& e)
{
  // A path node is compared by its long form alone. Where the pattern node takes no suffix, the
  // stored one must be 1, the value scpi_path_after gives such nodes.
  if (e.path_long_form)
    return strcmp(node.long_form, e.path_long_form) == 0 && (node.suffix >= 0 || e.suffix == 1);
  if (e.has_suffix && node.suffix < 0)
    return false;
  return scpi_mnemonic_matches(e.name, e.length, node.short_form, node.long_form);
}

// Pattern nodes from i on against elements from j on; an optional node may be left out.
bool match_from(const scpi_command& c, int i, const element* e, int j, int count, int* suffix)
{
  if (j == count)
  {
    for (; i < c.node_count; i++)
      if (!c.nodes[i].optional)
        return false;
    return true;
  }
  if (i == c.node_count)
    return false;
  const scpi_pattern_node& node = c.nodes[i];
  if (node_matches(node, e[j]))
  {
    // The old value is kept so that a failed attempt leaves suffix unchanged for the next
    // alternative.
    int kept = node.suffix >= 0 ? suffix[node.suffix] : 0;
    if (node.suffix >= 0)
      suffix[node.suffix] = e[j].suffix;
    if (match_from(c, i + 1, e, j + 1, count, suffix))
      return true;
    if (node.suffix >= 0)
      suffix[node.suffix] = kept;
  }
  // For a pattern A[:B]:C and the header A:C, the element C does not match B, so B is left out
  // here and C is tried against the next node.
  return node.optional && match_from(c, i + 1, e, j, count, suffix);
}
}  // namespace

const scpi_command* scpi_match(const scpi_table& table, const scpi_unit_syntax& unit,
                               const scpi_path_node* path, int path_count, int* suffix, int& error)
{
  error = SCPI_UNDEFINED_HEADER;
  element elements[2 * SCPI_MAX_NODES];
  int count = 0;
  if (!unit.common && !unit.absolute)
    for (int k = 0; k < path_count; k++)
      elements[count++] = {path[k].long_form, 0, path[k].suffix, true, path[k].long_form};
  for (int k = 0; k < unit.node_count; k++)
  {
    const scpi_header_node& n = unit.nodes[k];
    elements[count++] = {n.name, n.length, n.suffix, n.has_suffix, nullptr};
  }
  int found[SCPI_MAX_SUFFIXES];
  for (int i = 0; i < table.command_count; i++)
  {
    const scpi_command& c = table.commands[i];
    if (c.common != unit.common || c.query != unit.query || c.node_count < count)
      continue;
    for (int s = 0; s < SCPI_MAX_SUFFIXES; s++)
      found[s] = 1;
    if (!match_from(c, 0, elements, 0, count, found))
      continue;
    bool in_range = true;
    for (int s = 0; s < c.suffix_count; s++)
      in_range = in_range && found[s] >= c.suffixes[s].min && found[s] <= c.suffixes[s].max;
    if (!in_range)
    {
      // The search goes on, as a later command may accept the suffix. If none does, this error
      // stays in place of the undefined header.
      error = SCPI_SUFFIX_OUT_OF_RANGE;
      continue;
    }
    // Copies SCPI_MAX_SUFFIXES values, so the caller's array must have that size. It is left
    // untouched when nothing matches.
    memcpy(suffix, found, sizeof found);
    error = 0;
    return &c;
  }
  return nullptr;
}

// path needs room for node_count - 1 entries; a one-node command leaves an empty path. The entries
// point to the table's strings, so the table must outlive them.
int scpi_path_after(const scpi_command& command, const int* suffix, scpi_path_node* path)
{
  int n = command.node_count - 1;
  for (int k = 0; k < n; k++)
  {
    const scpi_pattern_node& node = command.nodes[k];
    path[k] = {node.long_form, node.suffix >= 0 ? suffix[node.suffix] : 1};
  }
  return n;
}
