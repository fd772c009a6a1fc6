/*
 * Runs the QevApp binary as a child process and checks its exit status and its output, from option
 * parsing through the configuration file to the choice of board. Cases that must fail use run(),
 * which returns once the program has ended. Cases that start properly use
 * run_until_board_chosen(), which stops the program after the board line. The expected text is
 * assembled from BEEP_SOUNDS_MADE and dump(), so a change to the program's start-up messages has
 * to be repeated there.
 */
#include "tests/app/temp_dir.h"
#include "tests/util/child_process.h"
#include "tests/util/free_port.h"

#include <gtest/gtest.h>

// QevApp run as a process on a virtual board of its own.

namespace {

const std::string QEVAPP = QEVAPP_PATH;

// Only "zero" has a description and a clock command, so the dumps of the other two show empty
// strings there. The commands are plain echoes, whose output proves in the log that they ran.
const char* const GOOD_FILE = R"(board "RFSoC4x2"
config "zero"
  description "first"
  fpga_config_command "echo fabric zero"
  clock_config_command "echo clocks zero"
config "one"
  fpga_config_command "echo fabric one"
config "two"
  fpga_config_command "echo fabric two"
)";

// Builds the text the program prints for one configuration. Only the four arguments vary; the
// remaining values are not set in GOOD_FILE and are what the program fills in. StartUpLines
// compares the result byte for byte, so the column spacing counts.
std::string dump(const char* name, const char* description, const char* fpga, const char* clock)
{
  return std::string("\nconfig \"") + name + "\"\n\n  description              \"" + description +
         "\"\n  fpga_config_command      \"" + fpga + "\"\n  clock_config_command     \"" + clock +
         "\"\n"
         "  adc_sampling_rate_hz     1000000\n  dac_sampling_rate_hz     1000000\n"
         "  adc_multiplier           1\n  dac_multiplier           1\n  dac_loopback             "
         "1\n"
         "  adc_points_per_clock     8\n  dac_points_per_clock     8\n  time_capture_length      "
         "8192\n"
         "  fft_output_size          32768\n  spectral_gain_adjust_dB  0.000000\n  "
         "selectable_sampling_rate 0\n"
         "  restart_app              1\n  spec_max_adc_sample_hz   4096000000\n\n";
}

class QevAppProcess : public testing::Test
{
 protected:
  temp_dir dir;
  // Puts the board directory inside the test's own temporary directory, so no two tests share
  // board state.
  std::vector<std::string> env() const { return {"QEV_BOARD_DIR=" + dir.path + "/board"}; }

  child_result run(const std::vector<std::string>& options)
  {
    // The program's path comes first, as its argv[0], and QevApp prints it back in its "called as"
    // line.
    std::vector<std::string> args = {QEVAPP};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(args, env());
  }

  // The port is only known to be free at the moment of the call.
  static std::string own_port() { return std::to_string(free_tcp_port()); }

  // Runs until the board has been chosen (the last step checked here), then stops the program.
  child_result run_until_board_chosen(const std::vector<std::string>& options)
  {
    std::vector<std::string> args = {QEVAPP};
    args.insert(args.end(), options.begin(), options.end());
    // This text occurs in both "Using config file board name" and "Using command line board name",
    // so it works whichever source wins.
    return run_program_until(args, env(), " board name \"");
  }
};

}  // namespace

// The six beep sounds are made before main runs: the local display's, then those played directly.
static std::string beep_sound_made(const char* amplitude, const char* frequency)
{
  // The length is rounded up to whole periods: 300 ms at 48000 Hz is 14400 samples, about 3.5
  // periods of 4096, which gives 4 periods or 16384 samples.
  return std::string("num_periods=4, period=4096\nCreating a beeper with amplitude ") + amplitude +
         ", frequency " + frequency + ", duration 300.000000ms (16384 samples at 48000Hz)\n";
}
// The order is part of the expectation. The two groups of three differ only in the amplitude of
// their second sound, 0.2 against 0.5.
const std::string BEEP_SOUNDS_MADE =
    beep_sound_made("0.100000", "400.000000") + beep_sound_made("0.200000", "800.000000") +
    beep_sound_made("2.500000", "50.000000") + beep_sound_made("0.100000", "400.000000") +
    beep_sound_made("0.500000", "800.000000") + beep_sound_made("2.500000", "50.000000");

TEST_F(QevAppProcess, IllegalArgument)
{
  child_result r = run({"-x"});
  EXPECT_TRUE(r.exited_with(20));
  // Compares the whole output, so the program must stop at the bad option and print nothing after
  // the error.
  EXPECT_EQ(r.output, BEEP_SOUNDS_MADE + "QevApp called as \"" + QEVAPP +
                          "\" \"-x\"..\nERROR:  Illegal argument \"-x\".\n");
}

TEST_F(QevAppProcess, OptionsWithoutTheirValue)
{
  for (const char* option : {"-board", "-configfile", "-config", "-port"})
  {
    // The option under test stands last, behind a valid one, so there is nothing left to serve as
    // its value.
    child_result r = run({"-config", "1", option});
    EXPECT_TRUE(r.exited_with(20)) << option;
    // Cuts out the last line. The search starts at size() - 2 to step over the final newline and
    // find the one before it.
    std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
    EXPECT_EQ(last, std::string("ERROR:  \"") + option + "\" takes an argument.\n") << option;
  }
}

TEST_F(QevAppProcess, PortMustBeANumberFrom1To65535)
{
  // Covers trailing letters, an empty value, the numbers just outside both ends of the range, a
  // negative one, and one too large for 64 bits.
  for (const char* port : {"abc", "80x", "", "0", "65536", "-1", "99999999999999999999"})
  {
    child_result r = run({"-port", port});
    EXPECT_TRUE(r.exited_with(20)) << port;
    EXPECT_NE(
        r.output.find(std::string("ERROR:  \"-port\" takes a port number from 1 to 65535, not \"") +
                      port + "\".\n"),
        std::string::npos)
        << r.output;
  }
}

TEST_F(QevAppProcess, MissingConfigurationFile)
{
  child_result r = run({"-configfile", dir.path + "/none.config"});
  EXPECT_TRUE(r.exited_with(20));
  EXPECT_NE(
      r.output.find("ERROR:  Can't open configuration file \"" + dir.path + "/none.config\".\n"),
      std::string::npos);
}

TEST_F(QevAppProcess, DirectoryAsConfigurationFileIsAReadError)
{
  // A directory can be opened for reading, but reading from it fails. The status is therefore 10,
  // not the 20 of a file that cannot be opened.
  child_result r = run({"-configfile", dir.path});
  EXPECT_TRUE(r.exited_with(10));
  EXPECT_NE(r.output.find("\".\nError reading file in readstream::getchars()!\n"),
            std::string::npos)
      << r.output;
}

TEST_F(QevAppProcess, StartUpLines)
{
  std::string file = dir.write("good.config", GOOD_FILE);
  std::string port = own_port();
  // "-config" is given twice: both are reported as they are read, and the last one, 0, takes
  // effect.
  child_result r =
      run_until_board_chosen({"-configfile", file, "-config", "2", "-port", port, "-config", "0"});
  std::string expected =
      BEEP_SOUNDS_MADE + "QevApp called as \"" + QEVAPP + "\" \"-configfile\" \"" + file +
      "\" \"-config\" \"2\" \"-port\" \"" + port +
      "\" \"-config\" \"0\"..\n"
      "Setting configuration file to \"" +
      file +
      "\"\n"
      "Setting configuration to #2\n"
      "Setting web server port to " +
      port +
      "\n"
      "Setting configuration to #0\n"
      "Parsing QevApp configuration file \"" +
      file +
      "\".\n"
      "Read configuration 0 from file \"" +
      file + "\":\n" + dump("zero", "first", "echo fabric zero", "echo clocks zero") +
      "Read configuration 1 from file \"" + file + "\":\n" +
      dump("one", "", "echo fabric one", "") + "Read configuration 2 from file \"" + file +
      "\":\n" + dump("two", "", "echo fabric two", "") +
      "Setting current configuration to number 0\n" +
      dump("zero", "first", "echo fabric zero", "echo clocks zero") +
      "Executing command 'echo fabric zero'\nfabric zero\nreturn status was 0\n"
      "Using config file board name \"RFSoC4x2\".\n";
  // Only the beginning is compared, since the program may print more before it is stopped.
  EXPECT_EQ(r.output.substr(0, expected.size()), expected);
}

TEST_F(QevAppProcess, CommandLineBoardOverridesTheFile)
{
  std::string file = dir.write("good.config", GOOD_FILE);
  child_result r =
      run_until_board_chosen({"-board", "ZCU111", "-configfile", file, "-port", own_port()});
  // The file names "RFSoC4x2", so this line can only come from the option. It must directly follow
  // the status of the fabric command.
  EXPECT_NE(r.output.find("return status was 0\nUsing command line board name \"ZCU111\".\n"),
            std::string::npos)
      << r.output;
}

TEST_F(QevAppProcess, HostileConfigurationFiles)
{
  std::string binary;
  // Gives the same bytes on every run. The factor is odd, so each of the 256 values, zero
  // included, turns up 16 times in the 4096 bytes.
  for (int i = 0; i < 4096; i++)
    binary.push_back((char)((i * 7919 + 13) & 0xFF));
  std::string glued_openers, spaced_openers;
  for (int i = 0; i < 100000; i++)
  {
    glued_openers += "/*";
    spaced_openers += "/* ";
  }
  struct
  {
    const char* name;
    // A std::string, not a C string, because some of the texts contain zero bytes that would cut
    // them short.
    std::string text;
  } cases[] = {
      {"binary", binary},
      {"binary after config", "config \"a\"\n" + binary},
      {"long line", "config \"a\" description \"" + std::string(200000, 'x') + "\"\n"},
      {"long comment line", "// " + std::string(200000, '/') + "\nconfig \"a\" x"},
      {"glued comment openers", glued_openers},
      {"spaced comment openers", spaced_openers},
      {"openers after config", "config \"a\"\n" + spaced_openers + "\n*/ nonsense"},
      {"nul bytes", "config \"a\"" + std::string(5000, '\0')},
  };
  for (const auto& c : cases)
  {
    std::string file = dir.write("hostile.config", c.text);
    child_result r = run({"-configfile", file});
    // Requires a regular exit with status 10, so a crash or a kill by a signal fails here, and the
    // wait status is printed to tell which.
    EXPECT_TRUE(r.exited_with(10)) << c.name << " " << r.wait_status;
    EXPECT_NE(r.output.find(": error :\nParse error was on the line above"), std::string::npos)
        << c.name;
  }
}
