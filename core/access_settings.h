#pragma once
// Who may reach the instrument: the settings of the configuration file that stand before its
// first configuration. Each is off or open by default, so a trusted bench works without them.

#include <string>

#include "core/readstream.h"

class access_settings
{
 public:
  // The address the web server listens on; "" for every address of the machine.
  std::string web_listen_address;
  // Names besides the machine's own under which browsers reach it, separated by blanks.
  std::string web_host_names;
};

extern access_settings the_access_settings;

// Reads one access setting when its keyword follows; false (nothing consumed) otherwise.
bool read_access_setting(readstream& rs, access_settings& settings);
