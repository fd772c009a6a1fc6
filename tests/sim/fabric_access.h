#pragma once

// Test support: the fabric's registers and capture memories of the current virtual board, read
// and written as the program does, and the FFT engine driven through its handshake.

#include "sim/fabric_layout.h"
#include "sim/virtual_physmem.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

class fabric_access
{
 public:
  volatile uint32_t* regs = nullptr;
  volatile int16_t* captures = nullptr;

  fabric_access()
  {
    int fd = open_virtual_physmem();
    void* r = mmap(nullptr, fabric_layout::REGISTERS_LENGTH, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   fabric_layout::REGISTERS);
    void* c = mmap(nullptr, fabric_layout::CAPTURE_STRIDE * 8, PROT_READ | PROT_WRITE, MAP_SHARED,
                   fd, fabric_layout::CAPTURE);
    close(fd);
    regs = r == MAP_FAILED ? nullptr : (volatile uint32_t*)r;
    captures = c == MAP_FAILED ? nullptr : (volatile int16_t*)c;
  }
  ~fabric_access()
  {
    if (regs)
      munmap((void*)regs, fabric_layout::REGISTERS_LENGTH);
    if (captures)
      munmap((void*)captures, fabric_layout::CAPTURE_STRIDE * 8);
  }
  fabric_access(const fabric_access&) = delete;
  fabric_access& operator=(const fabric_access&) = delete;

  volatile uint32_t& word(uint32_t address) const
  {
    return regs[(address - fabric_layout::REGISTERS) / 4];
  }

  // Waits until the condition holds, polling every 50 µs; false after the time allowed, which
  // QEV_TEST_SLOWDOWN multiplies where the fabric runs slower (an arm64 build under qemu-user).
  template <class Condition>
  static bool wait_for(Condition condition, int milliseconds = 2000)
  {
    const char* slowdown = getenv("QEV_TEST_SLOWDOWN");
    int factor = slowdown ? atoi(slowdown) : 1;
    auto allowed = std::chrono::milliseconds(milliseconds) * (factor > 1 ? factor : 1);
    auto end = std::chrono::steady_clock::now() + allowed;
    while (!condition())
    {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
  }

  // One FFT run of the two inputs (select codes), as the program starts it; true when it
  // completed (the start taken and status 3).
  bool run_fft(uint32_t a, uint32_t b) const
  {
    namespace fl = fabric_layout;
    word(fl::FFT_A_SELECT) = a;
    word(fl::FFT_B_SELECT) = b;
    word(fl::FFT_ENGINE + fl::FFT_CONTROL) = 0;
    word(fl::FFT_ENGINE + fl::FFT_CONTROL) = 1;
    return wait_for([this] {
      return word(fl::FFT_ENGINE + fl::FFT_CONTROL) == 0 &&
             word(fl::FFT_ENGINE + fl::FFT_STATUS) == fl::FFT_COMPLETE;
    });
  }

  // Bin b of channel 0 (A) or 1 (B) through the layout registers.
  void bin(int channel, int b, int32_t* re, int32_t* im) const
  {
    namespace fl = fabric_layout;
    uint32_t p = word(fl::FFT_ENGINE + fl::FFT_BINS_PER_ROW);
    uint32_t r = word(fl::FFT_ENGINE + fl::FFT_ROWS);
    uint32_t p2 = 1, r2 = 1;
    while (p2 < p)
      p2 *= 2;
    while (r2 < r)
      r2 *= 2;
    uint32_t block = 2 * r2 * p2;
    uint32_t base = fl::FFT_ENGINE + word(fl::FFT_ENGINE + fl::FFT_RESULT_OFFSET);
    uint32_t row = (uint32_t)b / p, column = (uint32_t)b % p;
    uint32_t at = base + 4 * ((uint32_t)channel * block + row * 2 * p2);
    *re = (int32_t)word(at + 4 * column);
    *im = (int32_t)word(at + 4 * (p2 + column));
  }

  // Power of a bin in dB relative to full scale, as the program shows it.
  double bin_dbfs(int channel, int b) const
  {
    int32_t re, im;
    bin(channel, b, &re, &im);
    return 10 * std::log10((double)re * re + (double)im * im + 1e-7) - 131.1;
  }
};
