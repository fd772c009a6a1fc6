/*
 * Carries the configured clock rates between programs as two lines of text, leaving the file
 * handling to board_files.
 */
#include "board/freqs_file.h"

#include "board/board_files.h"

#include <unistd.h>

void delete_freqs_file()
{
  unlink(freqs_file_path());
}

bool write_freqs_file(double adc_mhz, double dac_mhz)
{
  char text[100];
  // MHz in, GHz out: 2457.6 is written as 2.457600.
  snprintf(text, sizeof text, "ADC %1.6f GHz\nDAC %1.6f GHz\n", (float)(adc_mhz / 1000.0),
           (float)(dac_mhz / 1000.0));
  return write_board_file(freqs_file_path(), text);
}

FILE* open_freqs_file()
{
  return open_board_file(freqs_file_path());
}

bool read_freqs_line(FILE* f, char* line, int size)
{
  return read_board_file_line(f, line, size);
}
