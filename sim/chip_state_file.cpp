/*
 * Stores chip state in files of the virtual board directory, either loaded and saved whole or
 * mapped so that several processes share the live bytes.
 */
#include "sim/chip_state_file.h"

#include "sim/virtual_board.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace {

std::string board_path(const char* name)
{
  return std::string(virtual_board_dir()) + "/" + name;
}

bool replace_file(const char* name, const void* data, size_t size)
{
  if (!ensure_virtual_board_dir())
    return false;
  std::string path = board_path(name);
  // The process id keeps two programs saving the same file from writing into one temporary.
  std::string temporary = path + ".new." + std::to_string(getpid());
  FILE* f = fopen(temporary.c_str(), "wb");
  if (!f)
    return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose comes first so the file is closed even after a failed write, and an error while
  // flushing also counts.
  ok = (fclose(f) == 0) && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0)
  {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool load_chip_state(const char* name, void* data, size_t size)
{
  FILE* f = fopen(board_path(name).c_str(), "rb");
  if (!f)
    return false;
  bool ok = fread(data, 1, size, f) == size;
  fclose(f);
  return ok;
}

bool save_chip_state(const char* name, const void* data, size_t size)
{
  return replace_file(name, data, size);
}

bool save_board_text(const char* name, const char* text)
{
  size_t length = 0;
  while (text[length])
    length++;
  return replace_file(name, text, length);
}

void* map_chip_state(const char* name, size_t size)
{
  if (!ensure_virtual_board_dir())
    return nullptr;
  int fd = open(board_path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  struct stat st;
  // Only a file that is too short is resized; the added bytes read as zero, so attach_chip_state
  // finds no magic and powers the state up.
  bool sized =
      fstat(fd, &st) == 0 && (st.st_size >= (off_t)size || ftruncate(fd, (off_t)size) == 0);
  void* p = sized ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  // The mapping outlives the descriptor.
  close(fd);
  return p == MAP_FAILED ? nullptr : p;
}
