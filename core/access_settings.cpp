#include "core/access_settings.h"

#include <cstdio>

#include "core/parse_support.h"

access_settings the_access_settings;

namespace {

struct access_keyword
{
  const char* keyword;
  std::string access_settings::*text;
};

const access_keyword access_keywords[] = {
    {"web_listen_address", &access_settings::web_listen_address},
    {"web_host_names", &access_settings::web_host_names},
};

}  // namespace

bool read_access_setting(readstream& rs, access_settings& settings)
{
  for (const access_keyword& k : access_keywords)
  {
    if (!matchString(rs, k.keyword))
      continue;
    skip_whitespace_and_comments(rs);
    settings.*k.text = readQuotedString(rs);
    printf("  %-24s \"%s\"\n", k.keyword, (settings.*k.text).c_str());
    return true;
  }
  return false;
}
