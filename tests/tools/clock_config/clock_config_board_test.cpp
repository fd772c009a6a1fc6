/*
 * Runs the clock configuration program against a simulated board and compares what it leaves
 * behind with independently computed expectations. The parameterized test takes one run through
 * its output, the rates file, the synthesizer model files, the board tool's reports and the
 * display, then checks that a lock query changes none of the rates or clock reports. A second test
 * covers a board that was not configured. The last one runs the front panel program at the same
 * time and samples the display to see who draws when. The helpers at the top turn display state
 * and expected text into the same 16-character form, so they compare directly.
 */
#include "board/freqs_file.h"
#include "board/lmx2594.h"
#include "board/newhaven_display_spi.h"
#include "sim/character_display_model.h"
#include "sim/lmx2594_model.h"
#include "tests/board/private_board.h"
#include "tests/tools/run_program.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace {

// The defaulted comparison needs both lines to match exactly, padding spaces included, so expected
// values have to be built with centred().
struct panel_lines
{
  std::string line_1, line_2;
  bool operator==(const panel_lines&) const = default;
};

// The front panel as the display model holds it.
panel_lines read_panel()
{
  character_display_model_state state;
  load_character_display_model_state(&state);
  // Sixteen characters plus the terminator, which the string construction below relies on.
  char line_1[17], line_2[17];
  character_display_text(state, line_1, line_2);
  return panel_lines{line_1, line_2};
}

std::string centred(const char* text)
{
  // Exactly the display width with no room for a terminator, hence the explicit length when the
  // string is built.
  char line[16];
  newhaven_set_line(line, text, true);
  return std::string(line, 16);
}

// Line i of a text, centred in 16 characters.
std::string centred_text(const std::string& text, int i)
{
  // For "ADC 4.915200 GHz\nDAC 4.915200 GHz\n" and i = 1, the first newline is at 16, so start
  // becomes 17; the next is at 33, giving 16 characters. Such a line already fills the display, so
  // centring adds no padding.
  size_t start = 0;
  for (int k = 0; k < i; k++)
    start = text.find('\n', start) + 1;
  return centred(text.substr(start, text.find('\n', start) - start).c_str());
}

struct configure_case
{
  std::vector<std::string> args;
  // Expected output rates in MHz; they are scaled by 1e6 for the register search and printed with
  // six decimals for the report.
  double adc_mhz, dac_mhz;
  // Serves twice: as the exact content of the rates file and, split at the newline, as the two
  // display lines.
  const char* freqs;
};

class clock_config_on_the_board : public private_board,
                                  public ::testing::WithParamInterface<configure_case>
{};
using clock_config_on_unconfigured_board = private_board;

TEST_P(clock_config_on_the_board, programs_the_chips_reports_the_locks_and_shows_the_rates)
{
  const configure_case& c = GetParam();
  std::vector<std::string> args = {QEV_CLOCK_CONFIG};
  args.insert(args.end(), c.args.begin(), c.args.end());
  program_result r = run_program(args);
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_NE(r.out.find("LMK04828 Product ID is D05B\n"), std::string::npos);
  EXPECT_NE(r.out.find("Wrote 0x0112, read 0x0112.  Wrote 0x0212, read 0x0212  PASS\n"),
            std::string::npos);
  for (const char* line :
       {"\n\nLMK04828 PLL1 DLD is LOCKED    \n\n", "\n\nLMK04828 PLL2 DLD is LOCKED    \n\n",
        "\n\nLMK04828 PLL1 and PLL2 DLD is LOCKED    \n\n",
        "\n\nLMK04828 Holdover Status is NOT IN HOLDOVER\n\n",
        "\n\nLMK04828 DAC_Locked is LOCKED    \n\n",
        "\n\nLMX2594_ADC Calibration is LOCKED    \nLMX2594_DAC Calibration is LOCKED    \n\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line;
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // banner comes first.
  EXPECT_EQ(r.err.rfind("Qev RFSoC4x2 Clock Configuration Program.\n\n", 0), 0u);
  EXPECT_LT(r.err.find("Beginning configuration"), r.err.find("Configuration complete"));

  EXPECT_EQ(read_text_file(freqs_file_path()), c.freqs);

  // The synthesizers hold the image the search made, with MUXOUT left on lock detect.
  const char* files[2] = {"lmx2594_adc.state", "lmx2594_dac.state"};
  const double targets[2] = {c.adc_mhz, c.dac_mhz};
  for (int i = 0; i < 2; i++)
  {
    // Built without a device, because only the computed register image is wanted, as a reference
    // for what the program wrote.
    auto expected = std::make_unique<LMX2594>(nullptr);
    int one[1] = {1};
    expected->set_parameters_for_frequency(1, one, false, 512e6, targets[i] * 1e6);
    expected->build_register_image();
    lmx2594_model_state state;
    std::string path = board_dir + "/" + files[i];
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The file is read straight into the struct, so it must hold at least sizeof state bytes in
    // the layout this test was built with.
    ASSERT_EQ(fread(&state, sizeof state, 1, f), 1u);
    fclose(f);
    for (int reg = 1; reg <= 112; reg++)
      EXPECT_EQ(state.registers[reg], expected->registers[reg]) << files[i] << " R" << reg;
    // R0 is left out of the loop because the chip must hold bits 2 and 3 set on top of the
    // computed image.
    EXPECT_EQ(state.registers[0], expected->registers[0] | 0x000C);
    EXPECT_TRUE(state.locked);
  }

  // Kept until the end of the test, where the report after -locks must equal this one.
  program_result clocks = run_program({QEV_BOARD, "clocks"});
  char adc_line[128], dac_line[128];
  snprintf(adc_line, sizeof adc_line, "LMX2594_ADC  output A %.6f MHz, output B %.6f MHz, locked\n",
           c.adc_mhz, c.adc_mhz);
  snprintf(dac_line, sizeof dac_line, "LMX2594_DAC  output A %.6f MHz, output B %.6f MHz, locked\n",
           c.dac_mhz, c.dac_mhz);
  EXPECT_NE(clocks.out.find(adc_line), std::string::npos) << clocks.out;
  EXPECT_NE(clocks.out.find(dac_line), std::string::npos) << clocks.out;
  EXPECT_NE(clocks.out.find("LMK04828     PLL1 locked, PLL2 locked\n"), std::string::npos)
      << clocks.out;

  program_result panel = run_program({QEV_BOARD, "panel"});
  EXPECT_EQ(panel.out, "+----------------+\n|" + centred_text(c.freqs, 0) + "|\n|" +
                           centred_text(c.freqs, 1) + "|\n+----------------+\n");

  // -locks reads the same locks and changes nothing: the rates file stays, Status_LD2 is back on
  // PLL2 lock detect.
  program_result locks = run_program({QEV_CLOCK_CONFIG, "-locks"});
  EXPECT_EQ(locks.status, 0) << locks.err;
  EXPECT_EQ(locks.out,
            "LMK04828 PLL1 LOCKED\nLMK04828 PLL2 LOCKED\nLMX2594_ADC LOCKED\nLMX2594_DAC LOCKED\n");
  EXPECT_EQ(read_text_file(freqs_file_path()), c.freqs);
  program_result again = run_program({QEV_BOARD, "clocks"});
  EXPECT_EQ(again.out, clocks.out);
}

// Before any configuring run the synthesizers are not locked: -locks says so and fails.
TEST_F(clock_config_on_unconfigured_board, locks_are_reported_not_locked)
{
  program_result locks = run_program({QEV_CLOCK_CONFIG, "-locks"});
  EXPECT_EQ(locks.status, 1);
  EXPECT_NE(locks.out.find("LMX2594_ADC NOT LOCKED\n"), std::string::npos) << locks.out;
  EXPECT_NE(locks.out.find("LMX2594_DAC NOT LOCKED\n"), std::string::npos) << locks.out;
}

// The first case gives both rates directly. The second gives a base and two multipliers: 1228.8 *
// 4 = 4915.2 for the ADC and 1228.8 * 2 = 2457.6 for the DAC.
INSTANTIATE_TEST_SUITE_P(rates, clock_config_on_the_board,
                         ::testing::Values(configure_case{{"4915.2", "4915.2"},
                                                          4915.2,
                                                          4915.2,
                                                          "ADC 4.915200 GHz\nDAC 4.915200 GHz\n"},
                                           configure_case{{"1228.8", "4", "2"},
                                                          4915.2,
                                                          2457.6,
                                                          "ADC 4.915200 GHz\nDAC 2.457600 GHz\n"}));

using front_panel_beside_clock_config = private_board;

// The front panel runs its cycle; a clock configuration takes the pins for its whole run, during
// which the panel keeps what the clock program drew; afterwards the cycle goes on.
// Takes about 10 to 30 seconds (the front panel's screens hold for up to 10 s).
TEST_F(front_panel_beside_clock_config, the_front_panel_pauses_while_the_clocks_are_configured)
{
  std::string dir = board_dir;
  pid_t panel = start_program({MALVERO}, dir + "/malvero.out", dir + "/malvero.err");
  // A failed fork yields -1, and the kill() at the end would then signal every process the test is
  // allowed to signal.
  ASSERT_GT(panel, 0);
  auto waited = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };

  // Until the banner has started.
  auto start = std::chrono::steady_clock::now();
  // A blank second line counts as not started. Running out the 20 s only ends the wait; it does
  // not fail the test here.
  while (read_panel().line_2.find_first_not_of(' ') == std::string::npos && waited(start) < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const panel_lines configuring{centred("Configuring"), centred("Clocks")};
  const panel_lines rates{centred("ADC 4.915200 GHz"), centred("DAC 4.915200 GHz")};
  pid_t clocks =
      start_program({QEV_CLOCK_CONFIG, "4915.2", "4915.2"}, dir + "/clock.out", dir + "/clock.err");

  // Sample the panel with the clock program stopped, so what it holds cannot change under us:
  // from its "Configuring" screen until its final report, the pins are its alone.
  bool configuring_seen = false, interleaved = false;
  std::string seen;
  int status = -1;
  for (;;)
  {
    // Only the clock program is frozen; the front panel keeps running, so anything it draws out of
    // turn can still be caught.
    kill(clocks, SIGSTOP);
    int raw = 0;
    // WUNTRACED makes this return for a stop as well as for an end. If the program had already
    // exited, it stays a zombie until this call reaps it, so the signal above still went to the
    // right pid.
    waitpid(clocks, &raw, WUNTRACED);
    if (!WIFSTOPPED(raw))
    {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    bool final_report =
        read_text_file(dir + "/clock.err").find("LMX2594_DAC Calibration is") != std::string::npos;
    panel_lines now = read_panel();
    kill(clocks, SIGCONT);
    // Screens before the first "Configuring" belong to the front panel and are ignored. After it,
    // any other screen counts as interleaving until the final report is in the error file, when
    // the rates or a resumed cycle may appear.
    if (now == configuring)
      configuring_seen = true;
    else if (configuring_seen && !final_report)
    {
      interleaved = true;
      seen += "[" + now.line_1 + "|" + now.line_2 + "] ";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(configuring_seen);
  EXPECT_FALSE(interleaved) << "the front panel drew while the clocks were configured: " << seen;

  // The cycle continues: the panel changes again within one screen hold.
  start = std::chrono::steady_clock::now();
  bool changed = false;
  while (!changed && waited(start) < 40)
  {
    // Both screens drawn by the clock program are excluded, so a match means that the front panel
    // has drawn again.
    changed = !(read_panel() == rates) && !(read_panel() == configuring);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(changed);

  // The front panel is still running at this point, so it is killed and then reaped; its status
  // would be 128 + 9 and is not checked.
  kill(panel, SIGKILL);
  wait_program(panel);
}

}  // namespace
