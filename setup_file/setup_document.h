#pragma once
// The text form of a setup file: a first line "qev-setup N" (N the format version), then
// sections, each a line "[kind]" followed by lines "key = value". Lines starting with '#' and
// blank lines are ignored; keys are lower-case words separated by single blanks; a value is the
// rest of the line without its surrounding blanks and may be empty. The order of sections is
// kept; what a kind and its keys mean is the business of the layer above (saved_setup.h).

#include <string>
#include <vector>

struct setup_entry
{
  std::string key;
  std::string value;
  int line = 0;
};

struct setup_section
{
  std::string kind;
  int line = 0;
  std::vector<setup_entry> entries;

  // The entry of that key, or null.
  const setup_entry* find(const char* key) const;
  void add(const char* key, const std::string& value);
};

struct setup_document
{
  int version = 0;
  std::vector<setup_section> sections;
};

// Longest file taken as a setup; anything larger is not one of ours.
constexpr size_t SETUP_FILE_MAX_BYTES = 1 << 20;

// False, with a message that names the line, when the text is not of the form above.
bool parse_setup_document(const std::string& text, setup_document* document, std::string* error);
std::string format_setup_document(const setup_document& document);
