/*
 * Tests the candidate folders on each call, ending with a path fixed at build time.
 */
#include <sys/stat.h>

#include <string>

#include "platform/documents_location.h"
#include "sim/virtual_board.h"

static bool has_documents(const std::string& parent)
{
  struct stat s;
  return stat((parent + "/Documents").c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

const char* documents_parent_directory()
{
  // Static so that the returned pointer outlives the call; a later call reassigns the string and
  // may invalidate it.
  static std::string parent;
  parent = virtual_board_dir();
  if (has_documents(parent))
    return parent.c_str();
  if (has_documents("/opt/Qev"))
    return "/opt/Qev";
  return QEV_BUILD_DOCUMENTS_PARENT;
}
