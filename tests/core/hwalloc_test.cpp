/*
 * Maps physical addresses through a virtual board directory and checks what the mappings share,
 * when they are refused and how the design identity is decoded. The fixture names the board
 * directory in the environment before each test body, and the mapping calls run against it. Calls
 * that end the process run in a death test or a child, so the test itself survives to check status
 * and message. Tests that succeed in mapping write through one pointer and read through another,
 * then free by byte length.
 */
#include "core/design_identity.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "tests/app/temp_dir.h"
#include "tests/util/child_process.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Each test gets a virtual board of its own.
class Hwalloc : public testing::Test
{
 protected:
  temp_dir dir;
  void SetUp() override { setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1); }
  void TearDown() override { unsetenv("QEV_BOARD_DIR"); }
};

using HwallocDeathTest = Hwalloc;

// The messages go to standard output; the death test matches standard error.
void misaligned_capture_memory()
{
  dup2(2, 1);
  // An offset of 2 would suit int16_t by itself, so this shows that the alignment rule is stricter
  // than the element size.
  hwalloc<int16_t>(CAPTURE_MEMORY_BASE_ADDRESS + 2, 8192);
}

void counted(int64_t count)
{
  dup2(2, 1);
  hwalloc<uint32_t>(TRIGGER_ADDRESS, count);
}

}  // namespace

TEST_F(HwallocDeathTest, MisalignedAddressAborts)
{
  EXPECT_DEATH(misaligned_capture_memory(),
               "ERROR: In hwalloc, hwaddress 0xb0000002 is misaligned.\n");
}

TEST_F(HwallocDeathTest, ZeroOrNegativeCountAborts)
{
  EXPECT_DEATH(counted(0), "ERROR: In hwalloc, zero or negative count.\n");
  EXPECT_DEATH(counted(-3), "ERROR: In hwalloc, zero or negative count.\n");
}

TEST_F(Hwalloc, PhysicalMemoryThatCannotBeOpenedEndsWithStatus20)
{
  std::string file = dir.write("plain-file", "x");
  child_result r = run_in_child([&] {
    // The board path lies below a regular file, so no directory can exist there. Setting it in the
    // child leaves the fixture's value in place for the parent.
    setenv("QEV_BOARD_DIR", (file + "/board").c_str(), 1);
    hwalloc_block(TRIGGER_ADDRESS, TRIGGER_LENGTH);
  });
  EXPECT_TRUE(r.exited_with(20));
  EXPECT_EQ(r.output, "ERROR: In hwalloc, can't open /dev/mem\n");
}

TEST_F(Hwalloc, RefusedMappingEndsWithStatus20)
{
  // Aligned to a word but not to a page: the mapping itself is refused.
  child_result r = run_in_child([] { hwalloc_block(DESIGN_IDENTITY_ADDRESS + 4, 12); });
  EXPECT_TRUE(r.exited_with(20));
  EXPECT_EQ(r.output, "ERROR: In hwalloc, can't map memory to access physical addresses\n");
}

TEST_F(Hwalloc, MappingsOfTheSameAddressShareBytes)
{
  // The count is in elements, while hwfree below takes bytes: 9 words are 36 bytes, and 16 samples
  // or 8 words are 32.
  volatile uint32_t* trigger = hwalloc<uint32_t>(TRIGGER_ADDRESS, 9);
  volatile uint32_t* again = hwalloc_block(TRIGGER_ADDRESS, TRIGGER_LENGTH);
  trigger[3] = 0x12345678;
  EXPECT_EQ(again[3], 0x12345678u);

  uint32_t capture = CAPTURE_MEMORY_BASE_ADDRESS + CAPTURE_MEMORY_STRIDE * 2;
  volatile int16_t* samples = hwalloc<int16_t>(capture, 16);
  volatile uint32_t* words = hwalloc<uint32_t>(capture, 8);
  // Samples 4 and 5 occupy bytes 8 to 11, which is word 2. The first is the low half on a
  // little-endian machine: -2 is 0xFFFE, and 0x1234 above it gives 0x1234FFFE.
  samples[4] = -2;
  samples[5] = 0x1234;
  EXPECT_EQ(words[2], 0x1234FFFEu);

  // Different addresses are different bytes.
  volatile uint32_t* noise = hwalloc_block(DAC_NOISE_ADDRESS, DAC_NOISE_LENGTH);
  EXPECT_EQ(noise[3], 0u);
  hwfree(trigger, 36);
  hwfree(again, TRIGGER_LENGTH);
  hwfree(samples, 32);
  hwfree(words, 32);
  hwfree(noise, DAC_NOISE_LENGTH);
}

TEST_F(Hwalloc, AnotherProcessSeesTheSameMemory)
{
  child_result writer = run_in_child([] {
    volatile uint32_t* generator =
        hwalloc_block(SIGNAL_GENERATOR_BASE_ADDRESS + SIGNAL_GENERATOR_STRIDE * 7, 28);
    generator[6] = 0xCAFEF00D;
  });
  // The writer's mapping is gone once it has exited, so the value read next must have outlived the
  // process that stored it.
  ASSERT_TRUE(writer.exited_with(0));
  volatile uint32_t* generator =
      hwalloc_block(SIGNAL_GENERATOR_BASE_ADDRESS + SIGNAL_GENERATOR_STRIDE * 7, 28);
  EXPECT_EQ(generator[6], 0xCAFEF00Du);

  generator[0] = 0x600D;
  child_result reader = run_in_child([] {
    volatile uint32_t* g =
        hwalloc_block(SIGNAL_GENERATOR_BASE_ADDRESS + SIGNAL_GENERATOR_STRIDE * 7, 28);
    // The exit status carries the comparison to the parent; a failed expectation inside the child
    // would not be recorded there.
    _exit(g[0] == 0x600D ? 0 : 1);
  });
  EXPECT_TRUE(reader.exited_with(0));
  hwfree(generator, 28);
}

TEST_F(Hwalloc, DesignIdentity)
{
  // A board with no design loaded reads zeros: no match.
  design_identity blank = read_design_identity();
  EXPECT_EQ(blank.version, 0u);
  EXPECT_FALSE(design_matches(blank));

  volatile uint32_t* block = hwalloc<uint32_t>(DESIGN_IDENTITY_ADDRESS, 4);
  block[0] = 0x01234567;
  block[1] = 0x89ABCDEF;
  block[2] = 0x0BADBEEF;
  // The top byte 0xDC is needed for a match, and the lower bytes are major 3, minor 2 and patch 1.
  block[3] = 0xDC030201;
  design_identity id = read_design_identity();
  EXPECT_EQ(id.dna0, 0x01234567u);
  EXPECT_EQ(id.dna1, 0x89ABCDEFu);
  EXPECT_EQ(id.dna2, 0x0BADBEEFu);
  EXPECT_TRUE(design_matches(id));
  EXPECT_EQ(id.major(), 3);
  EXPECT_EQ(id.minor(), 2);
  EXPECT_EQ(id.patch(), 1);

  // Only the top byte changes, with the version numbers left alone, so the mismatch comes from
  // that byte.
  block[3] = 0xDD030201;
  EXPECT_FALSE(design_matches(read_design_identity()));
  hwfree(block, 16);
}
