/*
 * Returns the board's fixed file paths as literals, which stay valid throughout.
 */
#include "platform/temp_files.h"

const char* freqs_file_path()
{
  return "/tmp/FREQS.txt";
}

const char* selftest_status_path()
{
  return "/tmp/SELFTEST.txt";
}
