#include "sim/fabric_layout.h"
#include "tests/sim/fabric_access.h"
#include "tests/sim/virtual_fabric.h"

#include <gtest/gtest.h>

namespace fl = fabric_layout;

namespace {

constexpr uint32_t ADC_C = 1, ADC_D = 0;  // RFSoC4x2 hardware numbers

// The program's trigger set-up for captures of E samples at P points per clock, and one
// capture with the given thresholds; returns the control word read back.
struct trigger_program
{
  const fabric_access& f;
  int capture_length = 8192;
  int points = 8;

  int expected_position() const { return capture_length - 3 * capture_length / 4; }

  uint32_t capture(uint32_t channel, int16_t arm, int16_t fire) const
  {
    int l = expected_position();
    f.word(fl::TRIGGER + fl::TRIGGER_CHANNEL) = channel;
    f.word(fl::TRIGGER + fl::TRIGGER_PRE) = (uint32_t)((l + 400) / points);
    f.word(fl::TRIGGER + fl::TRIGGER_POST) = (uint32_t)((3 * capture_length / 4) / points);
    f.word(fl::TRIGGER + fl::TRIGGER_ARM) = (uint16_t)arm;
    f.word(fl::TRIGGER + fl::TRIGGER_FIRE) = (uint16_t)fire;
    f.word(fl::TRIGGER + fl::TRIGGER_CONTROL) = 1;
    // (The program reads after 4 ms; how soon captures are done is measured in bench/.)
    EXPECT_TRUE(fabric_access::wait_for(
        [&] { return (f.word(fl::TRIGGER + fl::TRIGGER_CONTROL) & fl::TRIGGER_CAPTURED) != 0; }));
    uint32_t control = f.word(fl::TRIGGER + fl::TRIGGER_CONTROL);
    f.word(fl::TRIGGER + fl::TRIGGER_CONTROL) = 0;
    return control;
  }

  // Sample m of ADC h through the points-per-clock slot layout.
  int16_t sample(int h, int m) const
  {
    int slots = 1;
    while (slots < points)
      slots *= 2;
    return f.captures[(size_t)h * fl::CAPTURE_WORDS + (size_t)(m % points + m / points * slots)];
  }
};

// Free run fires at once; a level crossed by a tone puts the first sample at or above the
// level at the expected place with the one before below it, in every ADC's memory at the same
// instants; a level above the signal reports no trigger.
TEST(fabric_trigger, captures_place_the_crossing_where_the_program_looks)
{
  struct layout_case
  {
    int points;
  };
  for (int points : {8, 6})
  {
    SCOPED_TRACE(points);
    virtual_fabric board({"--points-per-clock", std::to_string(points), "--tone", "2:10:-6",
                          "--tone", "3:10:-6", "--noise", "all:-170"});
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    fabric_access f;
    trigger_program program{f, 8192, points};
    int l = program.expected_position();

    uint32_t control = program.capture(0, 32767, -32768);  // free run
    EXPECT_EQ(control & fl::TRIGGER_NONE, 0u);

    for (int16_t level : {0, 8000, -12000})
    {
      SCOPED_TRACE(level);
      control = program.capture(ADC_C, (int16_t)(level - 200), level);
      EXPECT_EQ(control & fl::TRIGGER_NONE, 0u);
      EXPECT_GE(program.sample(ADC_C, l), level);
      EXPECT_LT(program.sample(ADC_C, l - 1), level);
      EXPECT_LT(program.sample(ADC_C, l - 1), program.sample(ADC_C, l));  // a rising crossing
      // ADC D has the same tone: its memory holds the same instants.
      for (int m : {0, l, 8191})
        EXPECT_NEAR(program.sample(ADC_D, m), program.sample(ADC_C, m), 30) << m;
      // Past the kept samples the slots stay as they were: (pre + post) clocks are kept.
    }

    control = program.capture(ADC_C, 29800, 30000);  // the tone peaks near 16400
    EXPECT_NE(control & fl::TRIGGER_NONE, 0u);

    if (points == 6)
    {
      // Slots 6 and 7 of every clock are never written.
      for (int clock : {0, 100, 1000})
        for (int slot : {6, 7})
          EXPECT_EQ(f.captures[(size_t)ADC_C * fl::CAPTURE_WORDS + (size_t)(clock * 8 + slot)], 0)
              << clock;
    }
  }
}

// Each start captures afresh: the program's next write of 1 clears the done and no-trigger
// bits, and a capture watching an ADC that does not exist reports no trigger.
TEST(fabric_trigger, every_start_is_a_new_capture)
{
  virtual_fabric board({"--tone", "2:10:-6"});
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  trigger_program program{f};
  EXPECT_NE(program.capture(ADC_C, 29800, 30000) & fl::TRIGGER_NONE, 0u);
  EXPECT_EQ(program.capture(ADC_C, -200, 0) & fl::TRIGGER_NONE, 0u);
  EXPECT_NE(program.capture(6, 32767, -32768) & fl::TRIGGER_NONE, 0u);
  EXPECT_EQ(program.capture(ADC_C, 32767, -32768) & fl::TRIGGER_NONE, 0u);
}

}  // namespace
