/*
 * The returned pointer holds only until the next call reassigns the string.
 */
#include "platform/state_location.h"
#include "sim/virtual_board.h"

#include <string>

const char* setup_state_directory()
{
  static std::string path;
  path = virtual_board_dir();
  return path.c_str();
}
