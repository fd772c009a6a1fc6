/*
 * Builds each path from the virtual board's directory; a returned pointer holds only until that
 * function's next call.
 */
#include "platform/temp_files.h"
#include "sim/virtual_board.h"

#include <string>

const char* freqs_file_path()
{
  static std::string path;
  path = std::string(virtual_board_dir()) + "/FREQS.txt";
  return path.c_str();
}

const char* selftest_status_path()
{
  static std::string path;
  path = std::string(virtual_board_dir()) + "/SELFTEST.txt";
  return path.c_str();
}
