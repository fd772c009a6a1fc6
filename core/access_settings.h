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
  // The control password's salted hash (util/password_hash.h); "" for none. Set with
  // "QevApp -set-password", never written in clear.
  std::string control_password_hash;
  // With a password: a browser must log in to watch too, not only to take control.
  bool watch_needs_password = false;
};

extern access_settings the_access_settings;

// Reads one access setting when its keyword follows; false (nothing consumed) otherwise.
bool read_access_setting(readstream& rs, access_settings& settings);

// "QevApp -set-password": reads a line from standard input (not echoed on a terminal) and keeps
// its hash in the configuration file at path, in place of the one there; an empty line removes
// the password. Exits: 0 when written, 20 when the file cannot be read or written.
[[noreturn]] void set_control_password(const char* path);
