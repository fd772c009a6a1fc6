#include "sim/fabric_memory.h"

#include "sim/virtual_board.h"
#include "sim/virtual_physmem.h"
#include "sim/fabric_layout.h"

#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fl = fabric_layout;

namespace {

constexpr uint32_t CAPTURES_LENGTH = fl::CAPTURE_STRIDE * 8;

void* map_range(int fd, uint32_t address, uint32_t length)
{
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)address);
  return p == MAP_FAILED ? nullptr : p;
}

// Releases a range of the file; where the file system cannot, writes zeros over it.
void clear_range(int fd, uint32_t address, uint32_t length)
{
  if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)address, length) == 0)
    return;
  if (void* p = map_range(fd, address, length))
  {
    memset(p, 0, length);
    munmap(p, length);
  }
}

}  // namespace

bool fabric_memory::map()
{
  // The board as start_fabric made it: a board removed meanwhile is not made again.
  int fd = open_existing_virtual_physmem();
  if (fd < 0)
    return false;
  registers = (volatile uint32_t*)map_range(fd, fl::REGISTERS, fl::REGISTERS_LENGTH);
  captures = (volatile int16_t*)map_range(fd, fl::CAPTURE, CAPTURES_LENGTH);
  close(fd);
  return registers && captures;
}

fabric_memory::~fabric_memory()
{
  if (registers)
    munmap((void*)registers, fl::REGISTERS_LENGTH);
  if (captures)
    munmap((void*)captures, CAPTURES_LENGTH);
}

volatile int16_t* fabric_memory::capture(int h) const
{
  return captures + (size_t)h * fl::CAPTURE_WORDS;
}

bool clear_fabric_memory()
{
  // A board directory removed meanwhile is not made again.
  std::string path = std::string(virtual_board_dir()) + "/physmem";
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  clear_range(fd, fl::REGISTERS, fl::REGISTERS_LENGTH);
  clear_range(fd, fl::CAPTURE, CAPTURES_LENGTH);
  close(fd);
  return true;
}
