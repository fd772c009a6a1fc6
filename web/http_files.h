#pragma once
// The table of files the web server answers from memory: the browser client's files, built in,
// then whatever the program publishes (generated SVG text, documents). It only grows; paths and
// data are not copied and must stay valid for the rest of the run.

#include <cstdint>

constexpr int MAX_HTTP_FILES = 1000;

struct http_file_entry
{
  const char* path;  // relative, no leading slash
  int32_t length;
  const char* data;
};

// Adds a file; an existing path with the same data returns the old entry. A full table, or an
// existing path with other data, ends the program (status 20). Main thread only.
http_file_entry* add_http_file(const char* path, const char* data, int32_t length);

// Path of the first entry whose data is this very pointer, or null.
const char* find_http_path(const char* data);

// The first entry with this path, or null. Safe on the server thread.
const http_file_entry* find_http_file(const char* path);

int http_file_count();
