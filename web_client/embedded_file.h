#pragma once

// One file built into the program: the path it is served under (no leading slash), its length
// in bytes, and its bytes (followed by one zero byte that the length does not count).
struct embedded_file
{
  const char* path;
  int length;
  const char* data;
};

// The browser client's files, in the order the server's file table starts with.
extern const embedded_file web_client_files[];
extern const int web_client_files_count;
