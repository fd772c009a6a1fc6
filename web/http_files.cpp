/*
 * Keeps the served files in a fixed array, filled from the front and searched in order by path or
 * data pointer. A new entry is written first and entry_count raised after it with release order;
 * readers load the count with acquire order and look only below it. The built-in files go in
 * first, through a static object's constructor or an earlier call that needs them.
 */
#include "web/http_files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/exit_status.h"
#include "web_client/embedded_file.h"

namespace {

http_file_entry entries[MAX_HTTP_FILES];
// Raised only after an entry is complete, so the server thread never sees half an entry.
std::atomic<int> entry_count{0};

void add_built_in_files()
{
  static bool done = false;
  if (done)
    return;
  // Set before the loop because add_http_file calls this function again; otherwise the two would
  // recurse without end.
  done = true;
  for (int i = 0; i < web_client_files_count; i++)
    add_http_file(web_client_files[i].path, web_client_files[i].data, web_client_files[i].length);
}

// Every use of the table starts with the built-in files in place.
struct built_in_files_loader
{
  built_in_files_loader() { add_built_in_files(); }
} loader;

}  // namespace

http_file_entry* add_http_file(const char* path, const char* data, int32_t length)
{
  add_built_in_files();
  int count = entry_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; i++)
  {
    if (strcmp(entries[i].path, path) != 0)
      continue;
    // Compares pointers, not contents: equal bytes at another address count as different data.
    if (entries[i].data == data)
      return &entries[i];
    printf("ERROR: Already serving path \"%s\".  Can't serve it again with different data.\n",
           path);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  if (count >= MAX_HTTP_FILES)
  {
    printf("ERROR: Already serving the maximum number of web files in add_http_file().\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  entries[count] = {path, length, data};
  entry_count.store(count + 1, std::memory_order_release);
  return &entries[count];
}

const char* find_http_path(const char* data)
{
  add_built_in_files();
  int count = entry_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; i++)
    if (entries[i].data == data)
      return entries[i].path;
  return nullptr;
}

const http_file_entry* find_http_file(const char* path)
{
  // Only reads the table, and unlike its neighbours does not load the built-in files first.
  int count = entry_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; i++)
    if (strcmp(entries[i].path, path) == 0)
      return &entries[i];
  return nullptr;
}

int http_file_count()
{
  add_built_in_files();
  return entry_count.load(std::memory_order_acquire);
}
