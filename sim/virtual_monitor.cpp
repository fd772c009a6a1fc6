/*
 * Shares the monitor's state between processes through the mapped first page of the card file, and
 * derives the DisplayPort registers from it. Opening yields a mapping and a descriptor that belong
 * together: the descriptor carries the lock, and both go back when closing. Changing the header
 * does not touch the registers; they follow only when the state is published, which takes no lock
 * itself.
 */
#include "sim/virtual_monitor.h"

#include "sim/virtual_board.h"
#include "sim/virtual_physmem.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

const char* virtual_card_path()
{
  // Keeps the text alive after the return; the pointer holds until the same thread calls again.
  static thread_local std::string path;
  path = std::string(virtual_board_dir()) + "/card0";
  return path.c_str();
}

virtual_card_header* open_virtual_card(bool create, int* fd_out)
{
  if (create && !ensure_virtual_board_dir())
    return nullptr;
  int fd = open(virtual_card_path(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0)
    return nullptr;
  struct stat st;
  // A file shorter than the header is grown first, because touching mapped pages beyond its end
  // would raise SIGBUS. The added bytes read as zero, so a new file fails the magic check below.
  if (fstat(fd, &st) != 0 || (st.st_size < (off_t)VIRTUAL_CARD_HEADER_BYTES &&
                              ftruncate(fd, (off_t)VIRTUAL_CARD_HEADER_BYTES) != 0))
  {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, VIRTUAL_CARD_HEADER_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED)
  {
    close(fd);
    return nullptr;
  }
  auto* header = static_cast<virtual_card_header*>(p);
  // Check and initialisation happen under the lock, so a second opener finds the magic set and
  // does not wipe state written since.
  lock_virtual_card(fd);
  if (header->magic != VIRTUAL_CARD_MAGIC)
  {
    memset(header, 0, sizeof *header);
    header->magic = VIRTUAL_CARD_MAGIC;
  }
  unlock_virtual_card(fd);
  *fd_out = fd;
  return header;
}

void close_virtual_card(virtual_card_header* header, int fd)
{
  munmap(header, VIRTUAL_CARD_HEADER_BYTES);
  close(fd);
}

void lock_virtual_card(int fd)
{
  // A signal can interrupt the wait, so the call is repeated until the lock is held.
  while (flock(fd, LOCK_EX) != 0)
  {}
}

void unlock_virtual_card(int fd)
{
  flock(fd, LOCK_UN);
}

bool virtual_monitor_shows_picture(const virtual_card_header* h)
{
  if (!h->attached || h->dpms != 0 || !h->crtc_mode_valid || h->link != VIRTUAL_LINK_TRAINS)
    return false;
  // The refresh rate is not compared: 1920x1080 at 30 Hz matches a listed 1920x1080 at 60 Hz. The
  // second bound keeps a large mode_count inside the array.
  for (int i = 0; i < h->mode_count && i < VIRTUAL_MONITOR_MAX_MODES; i++)
    if (h->modes[i].width == h->crtc_mode.width && h->modes[i].height == h->crtc_mode.height)
      return true;
  return false;
}

void publish_virtual_dp_core(const virtual_card_header* h)
{
  int fd = open_virtual_physmem();
  if (fd < 0)
    return;
  void* p = mmap(nullptr, DP_CORE_LENGTH, PROT_READ | PROT_WRITE, MAP_SHARED, fd, DP_CORE_BASE);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (p == MAP_FAILED)
    return;
  volatile uint32_t* r = static_cast<volatile uint32_t*>(p);
  auto set = [r](uint32_t offset, uint32_t value) {
    // Offsets are in bytes but r counts 32-bit words: 0x080 becomes index 32.
    r[offset / 4] = value;
  };
  set(DP_CORE_VERSION, 0x07010000);
  // Each branch writes the same seven registers, so no value lingers from an earlier state. Here
  // 1920x1080 has 2073600 pixels, above 921600, and selects clock 5; 1280x720 selects 3.
  if (virtual_monitor_shows_picture(h))
  {
    set(DP_PHY_STATUS, DP_PHY_PLL_LOCKED | 0x3);
    set(DP_TRANSMITTER_ENABLE, 1);
    set(DP_PHY_CLOCK_SELECT, h->crtc_mode.width * h->crtc_mode.height > 1280 * 720 ? 5 : 3);
    set(DP_TRAINING_PATTERN, 0);
    set(DP_SCRAMBLING_DISABLE, 0);
    set(DP_MAIN_STREAM_WIDTH, (uint32_t)h->crtc_mode.width);
    set(DP_MAIN_STREAM_HEIGHT, (uint32_t)h->crtc_mode.height);
  }
  else if (h->attached && h->crtc_mode_valid)
  {
    // The sink answers but the link does not come up: stuck in the first training pattern
    // with scrambling off.
    set(DP_PHY_STATUS, DP_PHY_PLL_LOCKED | 0x3);
    set(DP_TRANSMITTER_ENABLE, 1);
    set(DP_PHY_CLOCK_SELECT, 3);
    set(DP_TRAINING_PATTERN, 1);
    set(DP_SCRAMBLING_DISABLE, 1);
    set(DP_MAIN_STREAM_WIDTH, (uint32_t)h->crtc_mode.width);
    set(DP_MAIN_STREAM_HEIGHT, (uint32_t)h->crtc_mode.height);
  }
  else
  {
    // Nothing on the cable: no PHY lock, nothing transmitted.
    set(DP_PHY_STATUS, 0);
    set(DP_TRANSMITTER_ENABLE, 0);
    set(DP_PHY_CLOCK_SELECT, 0);
    set(DP_TRAINING_PATTERN, 0);
    set(DP_SCRAMBLING_DISABLE, 0);
    set(DP_MAIN_STREAM_WIDTH, 0);
    set(DP_MAIN_STREAM_HEIGHT, 0);
  }
  munmap(p, DP_CORE_LENGTH);
}

bool parse_virtual_mode(const char* text, virtual_monitor_mode* mode)
{
  int w = 0, h = 0, hz = 60, used = 0;
  // %n stores the characters consumed and is not counted in the result. For "1920x1080@60" used is
  // 9, then 9 + 1 + 2 = 12, the end of the text; anything left over is rejected below.
  if (sscanf(text, "%dx%d%n", &w, &h, &used) != 2)
    return false;
  if (text[used] == '@')
  {
    int more = 0;
    if (sscanf(text + used + 1, "%d%n", &hz, &more) != 1)
      return false;
    used += 1 + more;
  }
  if (text[used] != 0 || w <= 0 || h <= 0 || w > 8192 || h > 8192 || hz <= 0 || hz > 240)
    return false;
  *mode = {w, h, hz};
  return true;
}
