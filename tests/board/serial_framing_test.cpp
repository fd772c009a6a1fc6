/*
 * Checks the bits that the clock chip and display drivers put on their serial pins, and the
 * register writes of the LMK04828 table. The pin tests run against the virtual board with the MIO
 * lock held: each transfer leaves its samples in a history, and clocked_out_bits turns these back
 * into the word that was sent. The table tests need no pins and use a recording_link instead.
 */
#include "board/lmk04828.h"
#include "board/mio_ctrl.h"
#include "board/mio_spi.h"
#include "board/newhaven_display_spi.h"
#include "tests/board/pin_history.h"
#include "tests/board/private_board.h"
#include "tests/board/recording_link.h"

#include <memory>

namespace {

// The RFSoC4x2 wiring of the clock chips: LMX2594_ADC on chip select 2, LMK04828 on 3.
class serial_framing : public private_board
{
 protected:
  std::unique_ptr<mio_ctrl> mio;

  void SetUp() override
  {
    private_board::SetUp();
    // A skip in the base SetUp returns from that function only. Without this test the lock would
    // be taken while another program holds it.
    if (IsSkipped())
      return;
    mio = std::make_unique<mio_ctrl>();
    mio->lock();
  }
  void TearDown() override
  {
    // The pointer is null after a skip. Otherwise the lock is released before the base class
    // deletes the board directory.
    if (mio)
    {
      mio->unlock();
      mio.reset();
    }
    private_board::TearDown();
  }
};

TEST_F(serial_framing, lmx_write_clocks_read_bit_address_and_data)
{
  mio_spi link(mio.get(), 0, 2, 5, 4);
  link.write_8a_16d(83, 0x173B);
  int clocked = 0;
  // A clear read bit, the 7-bit address 83 = 0x53 and 16 data bits make 24 bits, 0x53173B.
  EXPECT_EQ(clocked_out_bits(link.history, link.history_loc, mio_spi::HIST_CLK,
                             mio_spi::HIST_DATA_OUT, &clocked),
            0x53173Bu);
  EXPECT_EQ(clocked, 24);
  EXPECT_EQ(link.history[0] & mio_spi::HIST_CSB,
            mio_spi::HIST_CSB);  // chip select falls after the first sample
  EXPECT_EQ(link.history[link.history_loc - 1] & mio_spi::HIST_CSB, mio_spi::HIST_CSB);

  // The synthesizer on the pins answers with what it was given.
  EXPECT_EQ(link.read_8a_16d(83, nullptr), 0x173B);
  // The shift drops the 16 data bits and leaves the first byte, the read bit 0x80 with address
  // 0x53.
  EXPECT_EQ(clocked_out_bits(link.history, link.history_loc, mio_spi::HIST_CLK,
                             mio_spi::HIST_DATA_OUT, &clocked) >>
                16,
            0xD3u);
  EXPECT_EQ(link.read_8a_16d(84, nullptr), 0x0000);
}

TEST_F(serial_framing, lmk_read_clocks_the_address_and_returns_the_data_in_samples)
{
  mio_spi link(mio.get(), 0, 3, 5, 4);
  link.write_16a_8d(0x16E, 0x3B);  // Status_LD2 carries read-back data
  int clocked = 0;
  // The clock stays high after the last bit, so only the first 24 high samples are bits.
  EXPECT_EQ(clocked_out_bits(link.history, link.history_loc, mio_spi::HIST_CLK,
                             mio_spi::HIST_DATA_OUT, &clocked, 24),
            0x016E3Bu);
  EXPECT_EQ(link.read_16a_8d(0x16E, nullptr), 0x3B);
  // Only the first 16 bits count here: the read bit 0x8000 with the 15-bit address 0x016E. The
  // data bits after them come from the chip.
  EXPECT_EQ(clocked_out_bits(link.history, link.history_loc, mio_spi::HIST_CLK,
                             mio_spi::HIST_DATA_OUT, &clocked, 16),
            0x816Eu);
  EXPECT_EQ(link.read_16a_8d(0x004, nullptr), 0xD0);  // product identification
}

TEST_F(serial_framing, debug_prints_the_waveform_table)
{
  mio_spi link(mio.get(), 0, 2, 5, 4);
  link.debug = true;
  testing::internal::CaptureStdout();
  link.write_8a_16d(83, 0x173B);
  std::string out = testing::internal::GetCapturedStdout();
  std::string cnt = "CNT:    7 6 5 4 3 2 1 0 F E D C B A 9 8 7 6 5 4 3 2 1 0  \n";
  EXPECT_EQ(
      out.rfind("\nSignals for write to address 0x53 of value 0x173B:\n" + cnt + "CSB: 1000", 0),
      0u)
      << out;
  // Each bit takes two samples, so the 24 bits of 0x53173B fill 48 columns. One low pair stands
  // before them, and one pair after them keeps the level of the last bit.
  EXPECT_NE(out.find("\nOUT: 0000110011000011110000001100111111000011111100111111\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.substr(out.size() - 3), "\n\n\n");
}

TEST_F(serial_framing, display_frames_carry_the_nibbles_least_significant_bit_first)
{
  // The first byte is 0xFA for data and 0xF8 for a command. Then each nibble goes out reversed in
  // the upper half of a byte, low nibble first: for 0x41, 1 becomes 0x80 and 4 becomes 0x20.
  EXPECT_EQ(newhaven_write_frame(0x41, false), 0xFA8020u);
  EXPECT_EQ(newhaven_write_frame(0x01, true), 0xF88000u);
  newhaven_display_spi display(mio.get(), 6, 9, 11, 10);
  display.write_data(0x41);
  int clocked = 0;
  EXPECT_EQ(clocked_out_bits(display.history, display.history_loc, newhaven_display_spi::HIST_CLK,
                             newhaven_display_spi::HIST_DATA_OUT, &clocked),
            0xFA8020u);
  EXPECT_EQ(clocked, 24);

  display.set_debug(true);
  testing::internal::CaptureStdout();
  display.write_command(0x80);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\nSignals for command write of value 0x80:\nCNT:    D R 7 6 5 4 3 2 1 0", 0),
            0u)
      << out;
}

TEST_F(serial_framing, display_reads_the_data_it_holds)
{
  newhaven_display_spi display(mio.get(), 6, 9, 11, 10);
  display.write_command(0x80);
  display.write_data('Q');
  // Writing 'Q' moved the address to 1, so it is set back to 0 before the character can be read.
  display.write_command(0x80);
  EXPECT_EQ(display.read_data(), 'Q');
  EXPECT_EQ(display.read_command(), 0x01);  // the address moved on
}

TEST(display_lines, text_is_cut_padded_and_centred)
{
  struct line_case
  {
    const char* text;
    bool centered;
    const char* line;
  };
  const line_case cases[] = {
      {"Monitor", true, "    Monitor     "},
      {"Monitor", false, "Monitor         "},
      {"ABCDEFGHIJKLMNOPQRS", true, "ABCDEFGHIJKLMNOP"},
      {"A\nB", false, "A\nB             "},
      {"", true, "                "},
  };
  for (const line_case& c : cases)
  {
    // The line has no terminating zero, so its length is given below. "Monitor" leaves 9 of the 16
    // columns free, and when centred the odd blank goes to the right: 4 before, 5 after.
    char line[16];
    newhaven_set_line(line, c.text, c.centered);
    EXPECT_EQ(std::string(line, 16), c.line) << c.text;
  }
}

TEST(lmk04828_table, configure_sends_136_writes_with_read_back_on_both_status_pins)
{
  recording_link link;
  LMK04828 lmk(&link);
  testing::internal::CaptureStdout();
  lmk.configure(LMK04828_CONFIGURATION, LMK04828_CONFIGURATION_COUNT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Configuring with 136 writes to LMK04828 at comm path recording link\n");
  ASSERT_EQ(link.writes.size(), 136u);
  for (int i = 0; i < 136; i++)
  {
    int address = (LMK04828_CONFIGURATION[i] >> 8) & 0x7FFF;
    EXPECT_EQ(link.writes[i].address, address);
    // For these two entries configure sends 0x3B whatever data the table holds, so that both
    // status pins carry read-back.
    if (i == 104 || i == 123)
      EXPECT_EQ(link.writes[i].data, 0x3Bu) << i;
    else
      EXPECT_EQ(link.writes[i].data, LMK04828_CONFIGURATION[i] & 0xFF) << i;
  }
  EXPECT_EQ(link.writes[104].address, 0x15F);
  EXPECT_EQ(link.writes[123].address, 0x16E);
  EXPECT_EQ(link.writes[135].address, 0x1FFF);
}

TEST(lmk04828_table, register_reads_stop_at_8191)
{
  recording_link link;
  link.answer_16a_8d = 0x53;
  LMK04828 lmk(&link);
  EXPECT_EQ(lmk.read_register(0x1FFF), 0x53);
  EXPECT_EXIT(lmk.read_register(0x2000), ::testing::ExitedWithCode(20), "");
  // Without a link the status reads as 0, so a chip that is not fitted looks unlocked instead of
  // ending the program.
  LMK04828 absent(nullptr);
  EXPECT_EQ(absent.read_status(LMK04828_LD2_PLL1_LOCK), 0);
}

}  // namespace
