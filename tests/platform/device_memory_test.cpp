#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "data/fft_engine.h"
#include "platform/device_memory.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

// The wide reads against one 32-bit (or 16-bit) volatile load per element, on the memory a
// fabric's result and capture memories live in. Run on x86-64 and, under qemu, on arm64.

namespace {

class DeviceMemory : public testing::Test
{
 protected:
  temp_dir dir;
  static constexpr int64_t WORDS = 4 * 2 * 64 * 8;  // four channel blocks of 64 rows of 8 slots
  volatile uint32_t* memory = nullptr;

  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1);
    memory = hwalloc<uint32_t>(FFT_CONTROL_ADDRESS + 0x10000, WORDS);
    std::mt19937 random(7);
    for (int64_t i = 0; i < WORDS; i++)
      memory[i] = (uint32_t)random();
  }
  void TearDown() override
  {
    hwfree(memory, WORDS * 4);
    unsetenv("QEV_BOARD_DIR");
  }

  // Reads count words at word offset first and checks them, and that the bytes read add up to
  // exactly those asked for, in as many 64-bit loads as fit between 8-byte boundaries.
  void expect_words(int64_t first, size_t count)
  {
    std::vector<uint32_t> wide(count + 1, 0xDEADBEEF);
    const device_bus_counts before = device_bus_counted();
    read_device_words(wide.data(), memory + first, count);
    const device_bus_counts after = device_bus_counted();
    for (size_t i = 0; i < count; i++)
      ASSERT_EQ(wide[i], memory[first + (int64_t)i]) << first << " " << count << " " << i;
    EXPECT_EQ(wide[count], 0xDEADBEEF) << "written past the end";
    const uint64_t r32 = after.reads[1] - before.reads[1], r64 = after.reads[2] - before.reads[2];
    EXPECT_EQ(after.reads[0], before.reads[0]);
    EXPECT_EQ(4 * r32 + 8 * r64, 4 * count) << first << " " << count;
    const size_t head = first % 2 && count ? 1 : 0;
    EXPECT_EQ(r64, (count - head) / 2) << first << " " << count;
  }
};

}  // namespace

TEST_F(DeviceMemory, WordsAtEveryOffsetAndLength)
{
  for (int64_t first = 0; first < 8; first++)
    for (size_t count = 0; count <= 37; count++)
      expect_words(first, count);
}

// Each channel's rows as the run copy reads them: real parts, then imaginary parts, for bins per
// row P that fill their power-of-two slots or not, odd and even row counts, two or more channel
// blocks, and channel B (or a later block) as well as A.
TEST_F(DeviceMemory, EveryResultLayout)
{
  const struct
  {
    int32_t p, r, blocks;
  } layouts[] = {{8, 64, 2}, {6, 64, 2}, {5, 33, 2}, {3, 17, 3}, {1, 63, 2}, {2, 7, 4}, {7, 9, 2}};
  for (const auto& c : layouts)
  {
    fft_result_layout l{};
    l.bins_per_row = c.p;
    l.rows = c.r;
    l.row_stride = power_of_two_at_least(c.p);
    l.block_words = 2 * power_of_two_at_least(c.r) * l.row_stride;
    l.blocks = c.blocks;
    ASSERT_LE(l.mapped_words(), WORDS);
    for (int channel = 0; channel < c.blocks; channel++)
      for (int32_t bin = 0; bin < c.p * c.r; bin += c.p)
      {
        const int32_t n = bin + c.p <= c.p * c.r ? c.p : c.p * c.r - bin;
        expect_words(l.real_index(channel, bin), (size_t)n);
        expect_words(l.imag_index(channel, bin), (size_t)n);
      }
  }
}

// Capture memories: 16-bit samples from any even address, every length.
TEST_F(DeviceMemory, SamplesAtEveryOffsetAndLength)
{
  auto* samples = reinterpret_cast<volatile uint16_t*>(memory);
  for (int64_t first = 0; first < 8; first++)
    for (size_t count = 0; count <= 41; count++)
    {
      std::vector<uint16_t> wide(count + 1, 0xBEEF);
      const device_bus_counts before = device_bus_counted();
      read_device_halfwords(wide.data(), samples + first, count);
      const device_bus_counts after = device_bus_counted();
      for (size_t i = 0; i < count; i++)
        ASSERT_EQ(wide[i], samples[first + (int64_t)i]) << first << " " << count << " " << i;
      EXPECT_EQ(wide[count], 0xBEEF) << "written past the end";
      uint64_t bytes = 0;
      for (int w = 0; w < DEVICE_BUS_WIDTHS; w++)
        bytes += (after.reads[w] - before.reads[w]) << (w + 1);
      EXPECT_EQ(bytes, 2 * count) << first << " " << count;
      // Whole aligned groups of four in between are 64-bit loads.
      const int64_t begin = first, end = first + (int64_t)count;
      const int64_t aligned = (end / 4 - (begin + 3) / 4);
      EXPECT_EQ((int64_t)(after.reads[2] - before.reads[2]), aligned > 0 ? aligned : 0)
          << first << " " << count;
    }
}

TEST_F(DeviceMemory, RegistersCountOneTransactionEach)
{
  const device_bus_counts before = device_bus_counted();
  write_device_register(memory + 3, 0x12345678);
  EXPECT_EQ(read_device_register(memory + 3), 0x12345678u);
  const device_bus_counts after = device_bus_counted();
  EXPECT_EQ(after.reads[1] - before.reads[1], 1u);
  EXPECT_EQ(after.writes[1] - before.writes[1], 1u);
}
