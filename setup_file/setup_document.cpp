/*
 * Turns the text of a setup file into a list of sections with their entries, and back into text,
 * without knowing what a kind or key means. Parsing goes line by line: the first line gives the
 * version, a bracketed line opens a section, and a key line joins the section opened last. The
 * first line that does not fit ends the parse with its number in the message. Repeated sections
 * and keys are kept as they come.
 */
#include "setup_file/setup_document.h"

#include <cstdio>
#include <cstring>

namespace {

const char* MAGIC = "qev-setup";

std::string trimmed(const std::string& s)
{
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos)
    return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Lower-case words of letters and digits, single blanks between them.
bool is_name(const std::string& s)
{
  if (s.empty() || s.front() == ' ' || s.back() == ' ')
    return false;
  for (size_t i = 0; i < s.size(); i++)
  {
    char c = s[i];
    // A blank in front has been refused above, so s[i - 1] is only read from i = 1 on.
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              (c == ' ' && s[i - 1] != ' ');
    if (!ok)
      return false;
  }
  return true;
}

bool fail(std::string* error, int line, const char* what)
{
  char text[200];
  snprintf(text, sizeof text, "line %d: %s", line, what);
  *error = text;
  return false;
}

// The version of a first line "qev-setup N", or 0.
int version_of(const std::string& line)
{
  size_t n = strlen(MAGIC);
  if (line.compare(0, n, MAGIC) != 0 || line.size() <= n + 1 || line[n] != ' ')
    return 0;
  int version = 0;
  for (size_t i = n + 1; i < line.size(); i++)
  {
    // Checked before the multiplication, this keeps version at 1000009 or less, well inside an
    // int; "qev-setup 12" goes 1, then 12.
    if (line[i] < '0' || line[i] > '9' || version > 100000)
      return 0;
    version = version * 10 + (line[i] - '0');
  }
  return version;
}

}  // namespace

// The first of several equal keys wins. The pointer goes into entries, so a later add() may leave
// it dangling.
const setup_entry* setup_section::find(const char* key) const
{
  for (const setup_entry& e : entries)
    if (e.key == key)
      return &e;
  return nullptr;
}

void setup_section::add(const char* key, const std::string& value)
{
  entries.push_back({key, value, 0});
}

bool parse_setup_document(const std::string& text, setup_document* document, std::string* error)
{
  *document = setup_document();
  if (text.size() > SETUP_FILE_MAX_BYTES)
    return fail(error, 1, "longer than any setup");
  if (text.find('\0') != std::string::npos)
    return fail(error, 1, "not a text file");
  // With a final newline assured, the find in the loop below meets one for each line, and end + 1
  // never passes the size.
  if (!text.empty() && text.back() != '\n')
    return fail(error, 1, "the last line is cut short");
  size_t at = 0;
  int number = 0;
  while (at < text.size())
  {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (number == 1)
    {
      document->version = version_of(line);
      if (document->version == 0)
        return fail(error, 1, "not a Qev setup (no \"qev-setup N\" line)");
      continue;
    }
    std::string t = trimmed(line);
    if (t.empty() || t[0] == '#')
      continue;
    if (t[0] == '[')
    {
      // A lone "[" is refused by its last character before size() - 2 could wrap; "[]" fails on
      // the empty name.
      if (t.back() != ']' || !is_name(t.substr(1, t.size() - 2)))
        return fail(error, number, "bad section line");
      document->sections.push_back({t.substr(1, t.size() - 2), number, {}});
      continue;
    }
    // The first '=' splits, so "a = b = c" gives the value "b = c".
    size_t equals = t.find('=');
    if (equals == std::string::npos)
      return fail(error, number, "neither a section nor \"key = value\"");
    std::string key = trimmed(t.substr(0, equals));
    if (!is_name(key))
      return fail(error, number, "bad key");
    if (document->sections.empty())
      return fail(error, number, "a setting before the first section");
    document->sections.back().entries.push_back({key, trimmed(t.substr(equals + 1)), number});
  }
  if (number == 0)
    return fail(error, 1, "empty");
  return true;
}

std::string format_setup_document(const setup_document& document)
{
  // Values go out as they are, so they read back the same only without line breaks or surrounding
  // blanks.
  std::string text = std::string(MAGIC) + " " + std::to_string(document.version) + "\n";
  for (const setup_section& s : document.sections)
  {
    text += "\n[" + s.kind + "]\n";
    for (const setup_entry& e : s.entries)
      text += e.key + " = " + e.value + "\n";
  }
  return text;
}
