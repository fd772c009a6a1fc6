/*
 * Maps the DisplayPort controller's registers into the process and judges from them whether the
 * link is up. Both mapping functions go through try_map_dp_core and differ in how they take a
 * failure: one ends the program, the other returns null and prints only when the outcome changes.
 * The pointer they return belongs to the caller, who passes it to dp_core_ok for each check and
 * finally to unmap_dp_core. The registers are only read here, never written.
 */
#include "display/dp_core.h"

#include "platform/physical_memory.h"
#include "util/exit_status.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Byte offsets from the start of the block. The highest, 0x280, ends at byte 644, within the 1020
// that are mapped; a new one must fit too.
const uint32_t TRAINING_PATTERN = 0x00C;
const uint32_t SCRAMBLING_DISABLE = 0x014;
const uint32_t TRANSMITTER_ENABLE = 0x080;
const uint32_t CORE_VERSION = 0x0FC;
const uint32_t HORIZONTAL_RESOLUTION = 0x194;
const uint32_t VERTICAL_RESOLUTION = 0x198;
const uint32_t LINK_RATE = 0x234;
const uint32_t PHY_STATUS = 0x280;
const uint32_t PHY_PLL_LOCKED = 0x10;

// The pointer steps in 32-bit words, so the byte offset is divided by 4: 0x280 reads word 160.
// Volatile makes every call a fresh read of the hardware. The core must not be null.
uint32_t reg(volatile uint32_t* core, uint32_t offset)
{
  return core[offset / 4];
}

const char* yes_no(bool b)
{
  // Padded to three characters, so successive status lines stay aligned.
  return b ? "YES" : "NO ";
}

// Null when physical memory cannot be opened or mapped; *opened says which.
volatile uint32_t* try_map_dp_core(bool* opened)
{
  *opened = false;
  int fd = open_physical_memory();
  if (fd < 0)
    return nullptr;
  *opened = true;
  void* p =
      mmap(nullptr, DP_CORE_MAP_LENGTH, PROT_READ | PROT_WRITE, MAP_SHARED, fd, DP_CORE_ADDRESS);
  // close() may overwrite errno, and map_dp_core_again prints the reason mmap failed. The mapping
  // outlives the descriptor.
  int error = errno;
  close(fd);
  errno = error;
  return p == MAP_FAILED ? nullptr : static_cast<volatile uint32_t*>(p);
}

const char* failure_text(bool opened)
{
  return opened ? "ERROR: In hwalloc, can't map memory to access physical addresses\n"
                : "ERROR: In hwalloc, can't open /dev/mem\n";
}

}  // namespace

volatile uint32_t* map_dp_core(bool verbose)
{
  bool opened;
  volatile uint32_t* core = try_map_dp_core(&opened);
  if (!core)
  {
    printf("%s", failure_text(opened));
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  if (verbose)
  {
    uint32_t v = reg(core, CORE_VERSION);
    // One byte per part, from the top: 0x04010200 prints as 4.1.2. The lowest byte is left out.
    printf("Detected ZynqMP DisplayPort core version %d.%d.%d\n", (int)(v >> 24),
           (int)((v >> 16) & 0xFF), (int)((v >> 8) & 0xFF));
  }
  return core;
}

volatile uint32_t* map_dp_core_again()
{
  // Only the monitor check's thread maps again.
  static bool failing = false;
  bool opened;
  volatile uint32_t* core = try_map_dp_core(&opened);
  if (!core && !failing)
  {
    printf(
        "WARNING: The DisplayPort check can't %s physical memory (%s); it tries again every "
        "2 s.\n",
        opened ? "map" : "open", strerror(errno));
    fflush(stdout);
  }
  else if (core && failing)
  {
    printf("The DisplayPort check maps its registers again.\n");
    fflush(stdout);
  }
  // Remembers this outcome for the next call: fail, fail, success prints one warning, then one
  // recovery message.
  failing = !core;
  return core;
}

void unmap_dp_core(volatile uint32_t* core)
{
  munmap(const_cast<uint32_t*>(core), DP_CORE_MAP_LENGTH);
}

bool dp_core_ok(volatile uint32_t* core, bool verbose)
{
  // Each register is read once, so the verdict and the printed text rest on the same values even
  // if the link changes meanwhile.
  uint32_t phy = reg(core, PHY_STATUS);
  uint32_t xmit = reg(core, TRANSMITTER_ENABLE);
  uint32_t rate = reg(core, LINK_RATE);
  uint32_t train = reg(core, TRAINING_PATTERN);
  uint32_t scramble = reg(core, SCRAMBLING_DISABLE);
  bool rate_ok = rate == 1 || rate == 3 || rate == 5;
  // The scrambling register is a disable flag, so 0 means on. Rate 3 with the PLL locked and the
  // transmitter on still fails while training reads 2.
  bool ok = rate_ok && train == 0 && scramble == 0 && (phy & PHY_PLL_LOCKED) && (xmit & 1);
  if (!verbose)
    return ok;
  const char* rate_text = rate == 1   ? "1.62Gb/s"
                          : rate == 3 ? "2.70Gb/s"
                          : rate == 5 ? "5.40Gb/s"
                                      : "bad     ";
  const char* scramble_text = scramble == 0 ? "YES" : scramble == 1 ? "NO " : "BAD";
  const char* train_text = train == 0   ? "OFF"
                           : train == 1 ? "p1 "
                           : train == 2 ? "p2 "
                           : train == 3 ? "p3 "
                                        : "BAD";
  printf(
      "DP %dx%d, PHY_PLL_LOCKED=%s, XMIT_ENABLE=%s, LINK_RATE=%s, SCRAMBLE=%s, TRAIN=%s, "
      "OK=%s\n",
      (int)reg(core, HORIZONTAL_RESOLUTION), (int)reg(core, VERTICAL_RESOLUTION),
      yes_no(phy & PHY_PLL_LOCKED), yes_no(xmit & 1), rate_text, scramble_text, train_text,
      yes_no(ok));
  return ok;
}
