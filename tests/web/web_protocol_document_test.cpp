// web/PROTOCOL.md and the client's protocol module hold their own copies of the protocol: the
// document's tables and the module's constants must say what the program's message table says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "web/web_protocol.h"

namespace {

// A file that cannot be opened comes back as an empty string, not an error, so the callers that
// depend on the content assert that it is not empty.
std::string read_file(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct field
{
  int offset;
  std::string type;
  std::string name;
};

struct documented_message
{
  int type = 0;
  std::string name;
  std::string length;  // as written after "Length: "
  std::vector<field> fields;
};

// The "### <type> <NAME>" sections with their length line and field table.
std::map<int, documented_message> read_document()
{
  std::map<int, documented_message> out;
  std::istringstream in(read_file(QEV_SOURCE_DIR "/web/PROTOCOL.md"));
  std::regex heading(R"(^### (\d+) (WS_\w+)$)");
  // Takes everything up to the first full stop, so "Length: 60 + 8n. More words." yields "60 +
  // 8n".
  std::regex length(R"(^Length: ([^.]*)\.)");
  // The offset column must be digits, which keeps a table's header and separator rows out. The
  // type may carry one bracketed size, as in "int[2n]".
  std::regex row(R"(^\| (\d+) \| ([a-z]+(?:\[\w+\])?) \| (.*) \|$)");
  // Points into the map; std::map never moves its elements on insertion, so it stays valid as
  // sections are added. Null until the first heading, so earlier lengths and rows are ignored.
  documented_message* current = nullptr;
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
  {
    if (std::regex_match(line, m, heading))
    {
      current = &out[std::stoi(m[1])];
      current->type = std::stoi(m[1]);
      current->name = m[2];
    }
    else if (current && std::regex_search(line, m, length) && current->length.empty())
      current->length = m[1];
    else if (current && std::regex_match(line, m, row))
      current->fields.push_back({std::stoi(m[1]), m[2], m[3]});
  }
  return out;
}

// Bytes of a field type; -1 for a part whose size the message's length decides.
int size_of(const std::string& type)
{
  if (type == "int" || type == "float" || type == "rgba")
    return 4;
  std::smatch m;
  static const std::regex array(R"((int|float|rgba)\[(\d+)\])");
  // Only a numeric count matches: "rgba[22]" gives 4 * 22 = 88, while "float[2n]" falls through to
  // -1, as does any unknown type.
  if (std::regex_match(type, m, array))
    return 4 * std::stoi(m[2]);
  return -1;
}

}  // namespace

TEST(web_protocol_document, every_message_has_its_table_with_the_programs_type_and_length)
{
  auto document = read_document();
  ASSERT_FALSE(document.empty());
  for (const ws_message_kind& k : ws_message_kinds)
  {
    SCOPED_TRACE(k.name);
    // Must come before the lookup below, because operator[] would quietly insert an empty section
    // for a missing type.
    ASSERT_EQ(document.count(k.type), 1u) << "no section for type " << k.type;
    const documented_message& d = document[k.type];
    EXPECT_EQ(d.name, k.name);
    std::string fixed = std::to_string(k.fixed_bytes);
    switch (k.length_kind)
    {
      case WS_LENGTH_FIXED:
        EXPECT_EQ(d.length, fixed);
        break;
      case WS_LENGTH_TEXT:
        EXPECT_EQ(d.length, fixed + " + len");
        break;
      case WS_LENGTH_ITEMS:
        // With a fixed part of 60 bytes and items of 8, the document has to read "60 + 8n" to the
        // character, spaces included.
        EXPECT_EQ(d.length, fixed + " + " + std::to_string(k.item_bytes) + "n");
        break;
      case WS_LENGTH_PADDED_TEXT:
        EXPECT_EQ(d.length, fixed + " + padded text");
        break;
      case WS_LENGTH_ROWS:
        EXPECT_EQ(d.length, fixed + " + width × n");
        break;
    }
  }
  // Nothing documented that the program does not know.
  for (auto& [type, d] : document)
  {
    bool known = false;
    for (const ws_message_kind& k : ws_message_kinds)
      known = known || k.type == type;
    EXPECT_TRUE(known) << d.name << " (" << type << ") is documented but not in the program";
  }
}

TEST(web_protocol_document, fields_follow_each_other_and_fill_the_length)
{
  auto document = read_document();
  for (const ws_message_kind& k : ws_message_kinds)
  {
    SCOPED_TRACE(k.name);
    // A missing section appears here as an empty field list, which the size assertion stops before
    // f[0] and f[1] are read.
    const std::vector<field>& f = document[k.type].fields;
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[0].offset, 0);
    EXPECT_EQ(f[0].name, "type");
    EXPECT_EQ(f[1].name, "length");
    // Running sum of the sizes so far, which is the offset the next field must state.
    int at = 0;
    for (size_t i = 0; i < f.size(); i++)
    {
      EXPECT_EQ(f[i].offset, at) << f[i].name;
      int size = size_of(f[i].type);
      if (size < 0)
      {
        // Only the last field may run with the length.
        EXPECT_EQ(i, f.size() - 1) << f[i].name;
        if (f[i].type == "text")
        {
          // Plain text counts its terminating zero in the fixed bytes, so text at offset 28 needs
          // a fixed part of 29. For padded text the fixed part ends where the text begins.
          int zero = k.length_kind == WS_LENGTH_PADDED_TEXT ? 0 : 1;
          EXPECT_EQ(at + zero, k.fixed_bytes) << "text at " << at;
          if (k.length_kind == WS_LENGTH_TEXT)
          {
            EXPECT_EQ(f[i - 1].name, "len");
          }
        }
        else if (k.length_kind == WS_LENGTH_ROWS)
        {
          // Rows of one byte per pixel.
          EXPECT_EQ(at, k.fixed_bytes);
          EXPECT_EQ(f[i].type, "byte[wn]");
          EXPECT_EQ(k.item_bytes, 1);
        }
        else
        {
          // Columns or touches: two words each.
          EXPECT_EQ(k.length_kind, WS_LENGTH_ITEMS);
          EXPECT_EQ(at, k.fixed_bytes);
          EXPECT_TRUE(f[i].type == "float[2n]" || f[i].type == "int[2n]") << f[i].type;
          EXPECT_EQ(k.item_bytes, 8);
        }
        // Marks that a variable part ended the walk, so the check for purely fixed messages after
        // the loop is skipped.
        at = -1;
        break;
      }
      at += size;
    }
    if (at >= 0)
    {
      // Every field had a known size: three 4-byte words leave the sum at 12, which must be the
      // whole message.
      EXPECT_EQ(k.length_kind, WS_LENGTH_FIXED);
      EXPECT_EQ(at, k.fixed_bytes);
    }
  }
}

TEST(web_protocol_document, the_client_script_numbers_every_message_as_the_program_does)
{
  std::string script = read_file(QEV_SOURCE_DIR "/web_client/protocol.js");
  ASSERT_FALSE(script.empty());
  std::map<std::string, int> in_script;
  // Matches just this spelling, single spaces and semicolon included; a constant written otherwise
  // counts as missing.
  std::regex constant(R"(const (WS_(?:COMMAND|EVENT)_\w+) = (\d+);)");
  for (std::sregex_iterator i(script.begin(), script.end(), constant), end; i != end; ++i)
    in_script[(*i)[1]] = std::stoi((*i)[2]);
  for (const ws_message_kind& k : ws_message_kinds)
  {
    ASSERT_EQ(in_script.count(k.name), 1u) << k.name << " missing in the client's protocol module";
    EXPECT_EQ(in_script[k.name], k.type) << k.name;
  }
  // Each name in the table was found above, so equal counts mean the script has no additional
  // message constants.
  EXPECT_EQ(in_script.size(), std::size(ws_message_kinds));
}

TEST(web_protocol_document, no_other_client_module_numbers_a_message_of_its_own)
{
  std::regex constant(R"(const WS_(?:COMMAND|EVENT)_\w+ = \d+)");
  int modules = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QEV_SOURCE_DIR "/web_client"))
  {
    if (entry.path().extension() != ".js")
      continue;
    modules++;
    if (entry.path().filename() == "protocol.js")
      continue;
    EXPECT_FALSE(std::regex_search(read_file(entry.path()), constant)) << entry.path();
  }
  // The count includes protocol.js, so at least one other module must have been searched;
  // otherwise the test would pass without checking anything.
  EXPECT_GT(modules, 1);
}
