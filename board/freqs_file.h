#pragma once

#include "platform/temp_files.h"

#include <cstdio>

// freqs_file_path() ("/tmp/FREQS.txt" on the board): the rates qev_clock_config last configured,
// shown by the front-panel program; written and read as board_files.h says.

// Deletes the file (a link is removed itself, never its target).
void delete_freqs_file();

// Writes "ADC %1.6f GHz\nDAC %1.6f GHz\n" into a newly created file; false when that fails.
bool write_freqs_file(double adc_mhz, double dac_mhz);

// Opens the file for reading; null when missing or when it is not a plain file of this user.
FILE* open_freqs_file();

// Reads the next line without its line end into line (up to size - 1 characters of it).
bool read_freqs_line(FILE* f, char* line, int size);
