/*
 * Checks the configuration parser, the selection of a configuration, the shell commands that go
 * with it, and the control password kept in the same file. Tests write a small file, parse it and
 * compare both the printed text and the filled records. A refused file ends the process, so those
 * cases run in a child whose exit status and output are examined. Selection tests skip the file
 * and fill the records by hand. Results also land in globals such as the current index and the
 * derived rates, so the fixtures put the ones that matter back to a known state before a test.
 */
#include "core/access_settings.h"
#include "core/app_config.h"
#include "util/password_hash.h"
#include "tests/app/temp_dir.h"
#include "tests/util/child_process.h"

#include <gtest/gtest.h>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// What a record left at its defaults prints after its config line, up to and including the closing
// blank line. It is compared character by character, so the order and column padding count. The
// selection tests reuse the tail that starts at clock_config_command, so the two lines before it
// must stay in front.
const char* const DEFAULT_DUMP_BODY =
    "  description              \"\"\n"
    "  fpga_config_command      \"\"\n"
    "  clock_config_command     \"\"\n"
    "  adc_sampling_rate_hz     1000000\n"
    "  dac_sampling_rate_hz     1000000\n"
    "  adc_multiplier           1\n"
    "  dac_multiplier           1\n"
    "  dac_loopback             1\n"
    "  adc_points_per_clock     8\n"
    "  dac_points_per_clock     8\n"
    "  time_capture_length      8192\n"
    "  fft_output_size          32768\n"
    "  spectral_gain_adjust_dB  0.000000\n"
    "  selectable_sampling_rate 0\n"
    "  restart_app              1\n"
    "  spec_max_adc_sample_hz   4096000000\n\n";

// Every feature of the grammar in one file.
const char* const FULL_FILE = R"(// instrument configurations
/* block comment
   over lines with // inside */
board/*no space needed*/"RFSoC4x2"

config "First"
  description
    // a comment between keyword and value
    "Says \"hello\",
on two lines \\ done"
  fpga_config_command "echo fpga"
  clock_config_command"echo clock"
  adc_sampling_rate_hz 4915200000
  dac_sampling_rate_hz	-12
  adc_multiplier 4 dac_multiplier 2
  dac_loopback 0
  points_per_clock 4
  dac_points_per_clock 2
  time_capture_length 4096
  fft_output_size1024
  fft_output_size 65536
  spectral_gain_adjust_dB -1.5
  selectable_sampling_rate 7
  restart_app 0
  spec_max_adc_sample_hz 5000000000
  web_frame_rate 30
config "Second" // just defaults
)";

// Gives a test a scratch directory and one set of records. The set outlives a single parse, which
// lets a test parse twice and see what the second run resets.
class ConfigFile : public testing::Test
{
 protected:
  temp_dir dir;
  app_config_set set;

  // These are globals and would otherwise carry a board name or a selected index over from an
  // earlier test in the same process.
  void SetUp() override
  {
    board_name.clear();
    current_config_index = -1;
  }

  // Parses in the test process, so the records and globals can be read afterwards. Use it only
  // with text that parses: an error would end the whole test program. A second call overwrites the
  // same file.
  std::string parse(const std::string& text)
  {
    std::string path = dir.write("qevapp.config", text);
    testing::internal::CaptureStdout();
    parse_config_file(set, path.c_str());
    return testing::internal::GetCapturedStdout();
  }

  // For text that may be refused. Only the exit status and the output are of use here; look at the
  // records through parse instead.
  child_result parse_in_child(const std::string& text)
  {
    std::string path = dir.write("qevapp.config", text);
    return run_in_child([&] { parse_config_file(set, path.c_str()); });
  }
};

// Looks for the fixed pieces of the error report, since the path, line number and quoted text
// between them vary by case. The size test comes first because size() - 2 would wrap around on
// shorter output.
bool ends_with_report(const std::string& output)
{
  return output.find(
             ": error :\nParse error was on the line above, see further above for more detail.\n\n"
             "Text leading up to the error:\n\n") != std::string::npos &&
         output.find("\n\nFollowing text is:\n\n") != std::string::npos && output.size() >= 2 &&
         output.compare(output.size() - 2, 2, "\n\n") == 0;
}

}  // namespace

TEST_F(ConfigFile, OnlyConfigGivesDefaultsAndPrintsThem)
{
  // The file ends right at the closing quote, with no newline, and is still complete.
  std::string out = parse("config \"a\"");
  std::string path = dir.path + "/qevapp.config";
  // The whole output is compared, so one extra or missing line fails the test.
  EXPECT_EQ(out, "Parsing QevApp configuration file \"" + path +
                     "\".\nRead configuration 0 from file \"" + path + "\":\n\nconfig \"a\"\n\n" +
                     DEFAULT_DUMP_BODY);
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.configs[0].name, "a");
  EXPECT_EQ(board_name, "");
}

TEST_F(ConfigFile, EveryKeywordAndCommentForm)
{
  parse(FULL_FILE);
  ASSERT_EQ(set.count, 2);
  EXPECT_EQ(board_name, "RFSoC4x2");
  const app_config& c = set.configs[0];
  EXPECT_EQ(c.name, "First");
  EXPECT_EQ(c.description, "Says \"hello\",\non two lines \\ done");
  EXPECT_EQ(c.fpga_config_command, "echo fpga");
  EXPECT_EQ(c.clock_config_command, "echo clock");
  // Larger than 4294967295, so the value does not fit in 32 bits.
  EXPECT_EQ(c.adc_sampling_rate_hz, 4915200000);
  // A tab separates as well as a space, and the parser itself accepts a negative rate.
  EXPECT_EQ(c.dac_sampling_rate_hz, -12);
  EXPECT_EQ(c.adc_multiplier, 4);
  EXPECT_EQ(c.dac_multiplier, 2);
  EXPECT_FALSE(c.dac_loopback);
  // points_per_clock 4 sets both directions; the later dac_points_per_clock 2 then changes only
  // the DAC side.
  EXPECT_EQ(c.adc_points_per_clock, 4);
  EXPECT_EQ(c.dac_points_per_clock, 2);
  EXPECT_EQ(c.time_capture_length, 4096);
  // The keyword appears twice, first as fft_output_size1024 with no space, and the last value
  // wins.
  EXPECT_EQ(c.fft_output_size, 65536);
  EXPECT_EQ(c.spectral_gain_adjust_dB, -1.5);
  // The file says 7: a nonzero number counts as true.
  EXPECT_TRUE(c.selectable_sampling_rate);
  EXPECT_FALSE(c.restart_app);
  EXPECT_EQ(c.spec_max_adc_sample_hz, 5000000000);
  EXPECT_EQ(c.web_frame_rate, 30);

  // The second record starts from the defaults and takes nothing over from the first. Its frame
  // rate of 60 is a default that the printed dump does not show.
  const app_config& d = set.configs[1];
  EXPECT_EQ(d.name, "Second");
  EXPECT_EQ(d.web_frame_rate, 60);
  EXPECT_EQ(d.fft_output_size, 32768);
  EXPECT_TRUE(d.dac_loopback);
}

TEST_F(ConfigFile, ReparseResetsEveryRecord)
{
  parse(FULL_FILE);
  parse("config \"only\"");
  EXPECT_EQ(set.count, 1);
  // Record 1 was "Second" after the first parse. It is cleared although the new count is 1, so
  // records beyond the count hold no old data.
  EXPECT_EQ(set.configs[1].name, "");
  EXPECT_EQ(set.configs[0].fft_output_size, 32768);
}

TEST_F(ConfigFile, TenConfigurationsFitTheEleventhIsRefused)
{
  std::string ten;
  // Sizes run from 1024 to 10240, so the last record can be told from its neighbours.
  for (int i = 0; i < 10; i++)
    ten += "config \"c" + std::to_string(i) + "\" fft_output_size " +
           std::to_string(1024 * (i + 1)) + "\n";
  parse(ten);
  EXPECT_EQ(set.count, 10);
  EXPECT_EQ(set.configs[9].fft_output_size, 10240);

  // The limit is reported at the eleventh config statement, with the usual report and status 10.
  child_result r = parse_in_child(ten + "config \"c10\"\n");
  EXPECT_TRUE(r.exited_with(10));
  EXPECT_NE(r.output.find(
                "ERROR: Exceeded maximum number of configurations, which is currently 10\n\n\n"),
            std::string::npos);
  EXPECT_TRUE(ends_with_report(r.output));
}

TEST_F(ConfigFile, SyntaxErrors)
{
  // Some rules the cases pin down: a number must stand on its keyword's line and take no plus
  // sign. A configuration name, unlike a description, knows no escapes and no line breaks: x\"y
  // ends at the second quote, and the y left over is read as a keyword. A second board statement
  // is refused, and # does not begin a comment.
  struct
  {
    const char* text;
    const char* message;
  } cases[] = {
      {"config \"a\"\nadc_sampling_rate_hz\n  4915200000\n", "Invalid integer!\n"},
      {"config \"a\" dac_loopback +1", "Invalid integer!\n"},
      {"config \"a\" spectral_gain_adjust_dB e3", "Invalid floating point number \"e3\"!\n"},
      {"config \"x\\\"y\"", "Expecting one of these keywords:\n"},
      {"config \"a\nb\"", "Problem reading terminating quote.\n"},
      {"description \"a\"", "Expecting \"config\" statement.\n"},
      {"board \"B\" board \"C\" config \"a\"", "Expecting \"config\" statement.\n"},
      {"# comment\nconfig \"a\"", "Expecting \"config\" statement.\n"},
      {"", "Expecting \"config\" statement.\n"},
      {"board RFSoC4x2", "Expecting quoted string.\n"},
      {"config \"a\" description 5", "Expecting quoted string.\n"},
      {"config \"a\" config", "Expecting quoted string.\n"},
      {"config \"a\" fpga_config_command \"never closed", "Problem reading terminating quote.\n"},
  };
  // The message is searched for within the output, because the report around it contains the
  // scratch path.
  for (const auto& c : cases)
  {
    child_result r = parse_in_child(c.text);
    EXPECT_TRUE(r.exited_with(10)) << c.text << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.text << "\n" << r.output;
    EXPECT_TRUE(ends_with_report(r.output)) << c.text;
  }
}

// The SCPI server's statements stand between board and the first config, for every configuration.
TEST_F(ConfigFile, ScpiServerStatements)
{
  // Without the statements the port is the built-in default and the address is empty.
  parse("config \"a\"");
  EXPECT_EQ(scpi_port, DEFAULT_SCPI_PORT);
  EXPECT_EQ(scpi_listen_address, "");
  parse(
      "board \"RFSoC4x2\"\nscpi_listen_address \"127.0.0.1\" // local only\nscpi_port 6000\nconfig "
      "\"a\"");
  EXPECT_EQ(scpi_port, 6000);
  EXPECT_EQ(scpi_listen_address, "127.0.0.1");
  EXPECT_EQ(board_name, "RFSoC4x2");
  EXPECT_EQ(set.count, 1);
  // A parse starts from the defaults again.
  parse("scpi_port 0 config \"a\"");
  // Port 0 is valid and means no server; the address set by the previous parse is gone.
  EXPECT_EQ(scpi_port, 0);
  EXPECT_EQ(scpi_listen_address, "");

  // 70000 lies above 65535, the highest TCP port. As with other numbers, the port may not move to
  // the next line, and inside a configuration scpi_port is just an unknown keyword.
  struct
  {
    const char* text;
    const char* message;
  } cases[] = {
      {"scpi_port 70000 config \"a\"",
       "ERROR:  scpi_port 70000 is not a TCP port (0 turns the server off).\n"},
      {"scpi_port -1 config \"a\"", "ERROR:  scpi_port -1 is not a TCP port"},
      {"scpi_port\n5025 config \"a\"", "Invalid integer!\n"},
      {"scpi_listen_address 127.0.0.1 config \"a\"", "Expecting quoted string.\n"},
      {"config \"a\" scpi_port 5025", "Expecting one of these keywords:\n"},
  };
  for (const auto& c : cases)
  {
    child_result r = parse_in_child(c.text);
    EXPECT_TRUE(r.exited_with(10)) << c.text << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.text << "\n" << r.output;
  }
}

TEST_F(ConfigFile, UnknownKeywordListsTheKeywords)
{
  child_result r = parse_in_child("config \"a\"\n  sample_rate 5\n");
  EXPECT_TRUE(r.exited_with(10));
  std::string path = dir.path + "/qevapp.config";
  // The report prints the working directory in front of the path it was given, so the expected
  // text needs it.
  char cwd[1000];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_EQ(
      r.output,
      "Parsing QevApp configuration file \"" + path +
          "\".\n"
          "Expecting one of these keywords:\n\n"
          "  description\n  fpga_config_command\n  clock_config_command\n  adc_sampling_rate_hz\n"
          "  dac_sampling_rate_hz\n  adc_multiplier\n  dac_multiplier\n  dac_loopback\n"
          "  points_per_clock\n  adc_points_per_clock\n  dac_points_per_clock\n"
          "  time_capture_length\n  fft_output_size\n  spectral_gain_adjust_dB\n"
          "  selectable_sampling_rate\n  restart_app\n  spec_max_adc_sample_hz\n"
          "  web_frame_rate\n  selftest_paths\n  selftest_loss_dB\n  selftest_tolerance_dB\n\n"
          "\n\n" +
          std::string(cwd) + "/" + path +
          ":2: error :\nParse error was on the line above, see further above for more detail.\n\n"
          "Text leading up to the error:\n\n  \n\nFollowing text is:\n\nsample_rate 5\n\n\n");
}

// A file that cannot be opened has its own status, 20 instead of 10, and prints neither the
// opening "Parsing" line nor the error report.
TEST_F(ConfigFile, MissingFileEndsWithStatus20)
{
  child_result r = run_in_child([&] { parse_config_file(set, "/nonexistent/qevapp.config"); });
  EXPECT_TRUE(r.exited_with(20));
  EXPECT_EQ(r.output, "ERROR:  Can't open configuration file \"/nonexistent/qevapp.config\".\n");
}

// However the file is cut, parsing ends normally or with the report and status 10. The file is
// small but holds every kind of token.
TEST_F(ConfigFile, FileEndingAnywhere)
{
  std::string text =
      "/*c*/board \"B\"//x\nconfig \"a\" description\n\"d\\\"e\" adc_sampling_rate_hz 5 "
      "spectral_gain_adjust_dB -1.5e2 config \"b\"\n";
  // The bound is inclusive, so the last round parses the uncut file, which must succeed. Shorter
  // cuts may go either way: ending just after config "a" is a complete file, while one character
  // less leaves the quote open.
  for (size_t length = 0; length <= text.size(); length++)
  {
    child_result r = parse_in_child(text.substr(0, length));
    bool parsed = r.exited_with(0);
    bool refused = r.exited_with(10) && ends_with_report(r.output);
    EXPECT_TRUE(parsed || refused) << "cut at " << length << "\n" << r.output;
    if (length == text.size())
    {
      EXPECT_TRUE(parsed);
    }
  }
}

TEST_F(ConfigFile, BinaryGarbageIsRefused)
{
  // The fixed seed produces the same bytes in each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 20; round++)
  {
    // Odd rounds put a valid config line first, so the garbage meets the keyword parser; even
    // rounds hit the start of the file.
    std::string text = round % 2 ? "config \"a\"\n" : "";
    for (int i = 0; i < 3000; i++)
      text.push_back((char)(random() & 0xFF));
    child_result r = parse_in_child(text);
    EXPECT_TRUE(r.exited_with(10) && ends_with_report(r.output)) << "round " << round;
  }
}

TEST_F(ConfigFile, VeryLongLineIsRefusedWithPartOfIt)
{
  child_result r = parse_in_child("config \"a\"\n" + std::string(100000, 'x') + "\n");
  EXPECT_TRUE(r.exited_with(10));
  EXPECT_TRUE(ends_with_report(r.output));
  // The blank line right after the x's shows that exactly 100 of the 100000 characters are quoted.
  EXPECT_NE(r.output.find("\n\nFollowing text is:\n\n" + std::string(100, 'x') + "\n\n"),
            std::string::npos);
}

// Three hand-made records, whose names and echo commands carry their index so that the output
// tells which one was selected.
class Selection : public testing::Test
{
 protected:
  app_config_set set;

  void SetUp() override
  {
    set.count = 3;
    for (int i = 0; i < 3; i++)
    {
      set.configs[i] = app_config();
      set.configs[i].name = "c" + std::to_string(i);
      set.configs[i].fpga_config_command = "echo fpga-" + std::to_string(i);
    }
    // The selection code finds the records through this global pointer. It points into the
    // fixture, so TearDown must clear it before the fixture is destroyed.
    the_app_config_set = &set;
    // No configuration is current yet; otherwise selecting the one already current would do
    // nothing.
    current_config_index = -1;
  }
  void TearDown() override { the_app_config_set = nullptr; }
};

TEST_F(Selection, OutOfRangeSelectsFirst)
{
  // Index 3 is the first one past the end of three records; like -1 and 7 it falls back to 0.
  struct
  {
    int asked;
    int selected;
  } cases[] = {{7, 0}, {-1, 0}, {3, 0}, {2, 2}, {1, 1}};
  for (const auto& c : cases)
  {
    current_config_index = -1;
    child_result r = run_in_child([&] { select_configuration(c.asked); });
    std::string n = std::to_string(c.selected);
    // Expected order: the announcement, the record's dump, then the command line, the command's
    // own output and its status. The dump is the default body with only the FPGA command replaced.
    EXPECT_EQ(r.output,
              "Setting current configuration to number " + n + "\n\nconfig \"c" + n +
                  "\"\n\n  description              \"\"\n  fpga_config_command      \"echo fpga-" +
                  n + "\"\n" +
                  std::string(DEFAULT_DUMP_BODY)
                      .substr(std::string(DEFAULT_DUMP_BODY).find("  clock_config_command")) +
                  "Executing command 'echo fpga-" + n + "'\nfpga-" + n + "\nreturn status was 0\n")
        << c.asked;
  }
}

TEST_F(Selection, SelectingTheCurrentOneRunsNothing)
{
  child_result r = run_in_child([&] {
    select_configuration(1);
    // The marker separates the first selection from the later ones.
    printf("--\n");
    select_configuration(1);
    select_configuration(5);
    select_configuration(0);
  });
  std::string out = r.output;
  size_t mark = out.find("--\n");
  ASSERT_NE(mark, std::string::npos);
  // The first and the last announcement up to the marker are the same one, so the first call
  // announced itself once.
  EXPECT_EQ(out.find("Setting current"), out.rfind("Setting current", mark));
  // 5 is out of range, so it selects 0, which the later 0 then leaves alone.
  EXPECT_EQ(out.substr(mark).find("Setting current configuration to number 0\n"), 3u);
  // Starting 10 characters in skips the announcement that directly follows the marker; finding no
  // other proves that the last call was silent.
  EXPECT_EQ(out.substr(mark + 3).find("Setting current configuration", 10), std::string::npos);
}

TEST_F(Selection, EmptyCommandIsRunAllTheSame)
{
  set.configs[0].fpga_config_command = "";
  child_result r = run_in_child([&] { select_configuration(0); });
  // Nothing stands between the two lines: the empty command is announced, prints nothing and
  // returns 0.
  EXPECT_NE(r.output.find("Executing command ''\nreturn status was 0\n"), std::string::npos)
      << r.output;
}

TEST_F(Selection, DerivedRatesAndCopy)
{
  set.configs[1].adc_sampling_rate_hz = 4915200000;
  set.configs[1].dac_sampling_rate_hz = 2457600000;
  set.configs[1].fft_output_size = 32768;
  set.configs[1].adc_points_per_clock = 16;
  set.configs[1].dac_points_per_clock = 4;
  set.configs[1].time_capture_length = 4096;
  set.configs[1].spectral_gain_adjust_dB = 2.5;
  // This test selects in its own process, to read the globals afterwards, so the command is one
  // that does nothing and prints nothing.
  set.configs[1].fpga_config_command = "true";
  testing::internal::CaptureStdout();
  select_configuration(1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(current_config_index, 1);
  EXPECT_EQ(current_config.name, "c1");
  EXPECT_DOUBLE_EQ(adc_rate_khz, 4915200.0);
  EXPECT_DOUBLE_EQ(adc_rate_mhz, 4915.2);
  EXPECT_DOUBLE_EQ(dac_rate_khz, 2457600.0);
  EXPECT_DOUBLE_EQ(dac_rate_mhz, 2457.6);
  // The ADC rate divided by the FFT size: 4915200 kHz / 32768 = 150 kHz.
  EXPECT_DOUBLE_EQ(khz_per_bin, 150.0);
  EXPECT_DOUBLE_EQ(mhz_per_bin, 0.15);
  EXPECT_EQ(fft_size, 32768);
  EXPECT_EQ(adc_points, 16);
  EXPECT_EQ(dac_points, 4);
  EXPECT_EQ(capture_length, 4096);
  EXPECT_EQ(spectral_gain_db, 2.5);

  // The copy is deep: changing the record afterwards leaves it alone.
  set.configs[1].name = "changed";
  EXPECT_EQ(current_config.name, "c1");
}

TEST_F(Selection, NewAdcRateSetsRecordAndDerivedRatesOnly)
{
  set.configs[0].adc_sampling_rate_hz = 4915200000;
  set.configs[0].adc_multiplier = 4;
  set.configs[0].dac_multiplier = 2;
  set.configs[0].fpga_config_command = "true";
  testing::internal::CaptureStdout();
  select_configuration(0);
  testing::internal::GetCapturedStdout();

  // The fraction is cut off, not rounded, which would give 3000000001. The DAC rate follows in the
  // ratio of the multipliers: 3000000000 / 4 * 2 = 1500000000.
  set_adc_sampling_rate(set.configs[0], 3000000000.7);
  EXPECT_EQ(set.configs[0].adc_sampling_rate_hz, 3000000000);
  EXPECT_EQ(set.configs[0].dac_sampling_rate_hz, 1500000000);
  EXPECT_DOUBLE_EQ(adc_rate_mhz, 3000.0);
  EXPECT_DOUBLE_EQ(dac_rate_mhz, 1500.0);
  EXPECT_DOUBLE_EQ(khz_per_bin, 3000000.0 / 32768);
  // The current configuration is a copy made at selection, so it keeps the old rate while the
  // record and the derived rates move on.
  EXPECT_EQ(current_config.adc_sampling_rate_hz, 4915200000);
}

TEST_F(Selection, ClockCommandWithAndWithoutMultipliers)
{
  set.configs[0].clock_config_command = "echo clock";
  set.configs[0].adc_sampling_rate_hz = 4915200000;
  // Copied after the command and rate are set, so the two records differ in their multipliers and
  // in nothing else that matters here.
  set.configs[1] = set.configs[0];
  set.configs[1].adc_multiplier = 4;
  set.configs[1].dac_multiplier = 2;
  // With both multipliers at 1 the command runs as written. Otherwise the base clock in MHz and
  // the two multipliers are appended: 4915.2 / 4 = 1228.8, then 4 and 2.
  struct
  {
    int config;
    const char* output;
  } cases[] = {
      {0, "Executing command 'echo clock'\nclock\nreturn status was 0\n"},
      {1,
       "Executing command 'echo clock 1228.800000 4 2'\nclock 1228.800000 4 2\nreturn status was "
       "0\n"},
  };
  for (const auto& c : cases)
  {
    current_config_index = -1;
    child_result r = run_in_child([&] {
      select_configuration(c.config);
      printf("--\n");
      run_clock_config_command();
    });
    // Selecting prints its own text first, so only what follows the marker is compared.
    EXPECT_EQ(r.output.substr(r.output.find("--\n") + 3), c.output);
  }
  child_result failing = run_in_child([&] {
    set.configs[0].clock_config_command = "exit 3";
    select_configuration(0);
    printf("--\n");
    run_clock_config_command();
  });
  // The status is printed as the system reports it, with the exit code in the high byte: 3 * 256 =
  // 768.
  EXPECT_EQ(failing.output.substr(failing.output.find("--\n") + 3),
            "Executing command 'exit 3'\nreturn status was 768\n");
}

TEST_F(Selection, LongClockCommandWithMultipliersIsRunWhole)
{
  // A string value may hold 1999 characters; the appended numbers must follow all of them.
  set.configs[0].clock_config_command = "echo " + std::string(1990, 'x');
  set.configs[0].adc_sampling_rate_hz = 4915200000;
  set.configs[0].adc_multiplier = 4;
  set.configs[0].dac_multiplier = 2;
  child_result r = run_in_child([&] {
    select_configuration(0);
    printf("--\n");
    run_clock_config_command();
  });
  // The command is 1995 characters long and the appended part 16 more, 2011 in all, so a buffer
  // sized for the string value alone would cut the numbers off.
  std::string line = std::string(1990, 'x') + " 1228.800000 4 2";
  EXPECT_EQ(r.output.substr(r.output.find("--\n") + 3),
            "Executing command 'echo " + line + "'\n" + line + "\nreturn status was 0\n");
}

TEST_F(ConfigFile, AccessSettingsStandBeforeTheFirstConfiguration)
{
  // A leftover value, to show that a parse resets these settings even when the file does not
  // mention them.
  the_access_settings.web_listen_address = "left over";
  parse("config \"a\"");
  EXPECT_EQ(the_access_settings.web_listen_address, "");  // every address, as before
  EXPECT_EQ(the_access_settings.web_host_names, "");

  // A string value may stand on the line after its keyword, unlike a number. The two host names
  // are one string and are stored unsplit.
  std::string out = parse(
      "board \"RFSoC4x2\"\n"
      "web_listen_address \"127.0.0.1\" // the bench PC only\n"
      "web_host_names\n  \"bench-7.lab.example scope\"\n"
      "config \"a\"\n");
  EXPECT_EQ(the_access_settings.web_listen_address, "127.0.0.1");
  EXPECT_EQ(the_access_settings.web_host_names, "bench-7.lab.example scope");
  EXPECT_NE(out.find("  web_listen_address       \"127.0.0.1\"\n"), std::string::npos) << out;
  EXPECT_EQ(set.count, 1);

  // Inside a configuration they are not keywords.
  child_result r = parse_in_child("config \"a\"\nweb_listen_address \"127.0.0.1\"\n");
  EXPECT_TRUE(r.exited_with(10));
}

// Returns the whole file as text, or an empty string if it cannot be opened.
std::string read_file(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST_F(ConfigFile, SetPasswordKeepsOnlyTheSaltedHashAndAnEmptyOneRemovesIt)
{
  std::string path = dir.write("qevapp.config", "board \"RFSoC4x2\"\n// the bench\nconfig \"a\"\n");
  std::string typed = dir.write("typed", "lab bench 7\n");
  // The password is read from standard input, so the child replaces its own stdin with a file.
  // Status 99 marks a failure to open that file and cannot be mistaken for a result of the code
  // under test.
  auto set_from = [&](const std::string& input) {
    return run_in_child([&] {
      if (!freopen(input.c_str(), "r", stdin))
        _exit(99);
      set_control_password(path.c_str());
    });
  };
  child_result r = set_from(typed);
  EXPECT_TRUE(r.exited_with(0)) << r.output;
  EXPECT_NE(r.output.find("Control password set in \"" + path + "\"."), std::string::npos);
  std::string text = read_file(path);
  // The typed password may appear neither in the file nor in what was printed.
  EXPECT_EQ(text.find("lab bench"), std::string::npos) << text;
  EXPECT_EQ(r.output.find("lab bench"), std::string::npos);
  // rfind with position 0 tests for a prefix. The hash line goes directly after the board line,
  // ahead of the first config, where such settings must stand.
  EXPECT_EQ(text.rfind("board \"RFSoC4x2\"\ncontrol_password_hash \"pbkdf2-sha256$", 0), 0u)
      << text;

  // This writes the same bytes back to the file that path names, so the steps below continue from
  // an unchanged file.
  std::string out = parse(text);  // parses a copy of the same text
  // The newline that ended the typed line is not part of the password.
  EXPECT_TRUE(password_matches("lab bench 7", the_access_settings.control_password_hash));
  EXPECT_NE(out.find("  control_password_hash    \"(set)\"\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("pbkdf2"), std::string::npos) << "the hash is not shown either";

  // Set again, the old hash goes; an empty line removes the password.
  EXPECT_TRUE(set_from(typed).exited_with(0));
  text = read_file(path);
  // First and last occurrence coincide, so setting the password again replaced the line instead of
  // adding another.
  EXPECT_EQ(text.find("control_password_hash"), text.rfind("control_password_hash"));
  EXPECT_TRUE(set_from(dir.write("empty", "\n")).exited_with(0));
  // The file is back to its original text byte for byte, including its comment.
  EXPECT_EQ(read_file(path), "board \"RFSoC4x2\"\n// the bench\nconfig \"a\"\n");
}
