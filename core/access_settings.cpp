/*
 * Reads one access setting at a time by trying a table of keywords in turn. Each row points to a
 * member of access_settings, so one loop stores and echoes texts and flags alike.
 */
#include "core/access_settings.h"

#include <cstdio>

#include "core/parse_support.h"

access_settings the_access_settings;

namespace {

struct access_keyword
{
  // Exactly one of text and flag is non-null in a row; the reader tests flag first and otherwise
  // dereferences text.
  const char* keyword;
  std::string access_settings::*text;
  bool access_settings::*flag;
  bool secret;  // printed as "(set)"
};

// Tried in this order; a keyword is recognised by its letters alone.
const access_keyword access_keywords[] = {
    {"web_listen_address", &access_settings::web_listen_address, nullptr, false},
    {"web_host_names", &access_settings::web_host_names, nullptr, false},
    {"control_password_hash", &access_settings::control_password_hash, nullptr, true},
    {"watch_needs_password", nullptr, &access_settings::watch_needs_password, false},
};

}  // namespace

bool read_access_setting(readstream& rs, access_settings& settings)
{
  for (const access_keyword& k : access_keywords)
  {
    if (!matchString(rs, k.keyword))
      continue;
    if (k.flag)
    {
      // A flag is a number in the file: 0 clears it, and 2 is stored and printed as 1.
      settings.*k.flag = readInt(rs) != 0;
      printf("  %-24s %d\n", k.keyword, settings.*k.flag);
      return true;
    }
    skip_whitespace_and_comments(rs);
    settings.*k.text = readQuotedString(rs);
    printf("  %-24s \"%s\"\n", k.keyword, k.secret ? "(set)" : (settings.*k.text).c_str());
    return true;
  }
  return false;
}
