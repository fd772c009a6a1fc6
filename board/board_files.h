#pragma once

#include <cstdio>

// Files the board's programs leave for each other in a directory everyone may write to ("/tmp"
// on the board): neither side follows a link planted there or takes a file another user made.

// Replaces the file at path with a newly created one holding text, whole; false when that fails.
bool write_board_file(const char* path, const char* text);

// Opens the file for reading; null when missing or when it is not a plain file of this user
// (or root's).
FILE* open_board_file(const char* path);

// Reads the next line without its line end into line (up to size - 1 characters of it).
bool read_board_file_line(FILE* f, char* line, int size);
