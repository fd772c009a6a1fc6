// QevApp brought up on the virtual board with its fabric, as scripts/run does, and ended with
// Ctrl-C; and on a board whose design is missing.

#include "tests/app/temp_dir.h"
#include "tests/tools/board_owner.h"
#include "tests/util/child_process.h"
#include "tests/util/free_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string QEVAPP = QEVAPP_PATH;
const std::string BIN = QEVAPP.substr(0, QEVAPP.rfind('/'));
const std::string CONFIG_DIR = QEV_CONFIG_DIR;

class QevAppOnTheFabric : public testing::Test
{
 protected:
  temp_dir dir;
  std::string board_dir = dir.path + "/board";

  std::vector<std::string> env() const
  {
    return {"QEV_BOARD_DIR=" + board_dir, "PATH=" + BIN + ":" + std::string(getenv("PATH")),
            board_owner_setting()};
  }

  static std::string own_port() { return std::to_string(free_tcp_port()); }

  // Runs QevApp in a process group of its own (its interrupt handler signals the group) until
  // marker appears, then sends SIGINT and collects the rest until it ends.
  child_result run_and_interrupt(const std::vector<std::string>& options, const std::string& marker,
                                 bool started_ignoring_sigint = false)
  {
    const unsigned timeout_seconds = 60;
    std::vector<std::string> args = {QEVAPP};
    args.insert(args.end(), options.begin(), options.end());
    int fds[2];
    if (pipe(fds) != 0)
      abort();
    fflush(stdout);
    const pid_t test = getpid();
    pid_t pid = fork();
    if (pid == 0)
    {
      end_with_parent(test);
      setpgid(0, 0);
      if (started_ignoring_sigint)
        signal(SIGINT, SIG_IGN);
      close(fds[0]);
      dup2(fds[1], 1);
      close(fds[1]);
      exec_program(args, env());
    }
    setpgid(pid, pid);
    close(fds[1]);
    child_result result;
    bool interrupted = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;)
    {
      if (!interrupted && result.output.find(marker) != std::string::npos)
      {
        kill(-pid, SIGINT);
        interrupted = true;
        // One that ignores it has 2 s to show it does.
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::seconds(started_ignoring_sigint ? 2 : 15);
      }
      if (std::chrono::steady_clock::now() > deadline)
        break;
      struct pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      char chunk[4096];
      ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n <= 0)
        break;
      result.output.append(chunk, (size_t)n);
    }
    kill(-pid, SIGKILL);
    close(fds[0]);
    waitpid(pid, &result.wait_status, 0);
    return result;
  }

  void TearDown() override
  {
    run_program({BIN + "/qev_board", "stop"}, {"QEV_BOARD_DIR=" + board_dir});
  }
};

int count_of(const std::string& text, const std::string& part)
{
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

struct board_case
{
  const char* config_file;
  const char* adcs;
  const char* dacs;
  int tiles_present;
};

const board_case BOARD_CASES[] = {
    {"qevapp.config", "Found 4 ADCs.\n", "Found 2 DACs.\n", 4},
    {"zcu111.config", "Found 8 ADCs.\n", "Found 8 DACs.\n", 6},  // DACs four to a tile
};

class BoardStartUp : public QevAppOnTheFabric, public testing::WithParamInterface<board_case>
{};

}  // namespace

TEST_P(BoardStartUp, ConvertersComeUpAndCtrlCShutsThemDown)
{
  const board_case& c = GetParam();
  child_result r = run_and_interrupt(
      {"-configfile", CONFIG_DIR + "/" + c.config_file, "-port", own_port()}, "Demo is Ready.\n");
  const std::string& out = r.output;
  EXPECT_TRUE(r.killed_by(SIGINT)) << out;

  // The driver's tile report, the inventories and the tile states.
  EXPECT_NE(out.find("Tile information from XRFdc_GetIPStatus (Which has return value "
                     "IPStatusReturn=0):\n"),
            std::string::npos);
  EXPECT_NE(out.find(c.adcs), std::string::npos) << out;
  EXPECT_NE(out.find(c.dacs), std::string::npos) << out;
  const std::string tiles = "ADC and DAC tile check:  " + std::to_string(c.tiles_present) +
                            " total present, " + std::to_string(c.tiles_present) + " running.\n";
  EXPECT_EQ(count_of(out, tiles), 3) << out;  // after the reset, after turn_on, the check
  EXPECT_EQ(count_of(out,
                     "State is Normal Operation (15), PLL locked, Operating, Voltage Stable, "
                     "Clock Present\n"),
            3 * c.tiles_present);

  // Clock measurements: every clock GOOD.
  EXPECT_NE(out.find("Found clock measurement IP at address 0xA00A0000"), std::string::npos);
  EXPECT_GE(count_of(out, "  (GOOD)\n"), 1) << out;
  EXPECT_EQ(count_of(out, "  (BAD)\n"), 0) << out;

  // The milestones in order, then the shut-down on Ctrl-C.
  size_t at = 0;
  for (const char* line :
       {"Configuring ADC/DAC\n", "Setting up application control of ADC/DAC\n",
        "Found RFDC device at base address 0xA0000000\n",
        "Application control of ADC/DAC established.\n", "ADCs and DACs initialized.\n\n",
        "Demo is Ready.\n\n", "The ADCs and DACs are shut down.\n"})
  {
    size_t next = out.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << out;
    at = next;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardStartUp, testing::ValuesIn(BOARD_CASES));

// Started as a shell's background job, with SIGINT ignored: an interrupt leaves the converters
// running and the program with them.
TEST_F(QevAppOnTheFabric, IgnoredInterruptLeavesTheConvertersRunning)
{
  child_result r =
      run_and_interrupt({"-configfile", CONFIG_DIR + "/qevapp.config", "-port", own_port()},
                        "Demo is Ready.\n", true);
  EXPECT_TRUE(r.killed_by(SIGKILL)) << r.output;
  EXPECT_EQ(r.output.find("The ADCs and DACs are shut down."), std::string::npos) << r.output;
}

// A FIFO under the setup file's name (nothing ever writes into it): the defaults and a start as
// usual, with one line saying why.
TEST_F(QevAppOnTheFabric, AFifoAsTheSetupFileGivesTheDefaults)
{
  ASSERT_EQ(mkdir(board_dir.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((board_dir + "/qevapp.setup").c_str(), 0644), 0);
  child_result r = run_and_interrupt(
      {"-configfile", CONFIG_DIR + "/qevapp.config", "-port", own_port()}, "Demo is Ready.\n");
  EXPECT_TRUE(r.killed_by(SIGINT)) << r.output;
  EXPECT_NE(r.output.find("qevapp.setup\" cannot be used (not a regular file)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Demo is Ready.\n"), std::string::npos) << r.output;
}

// A board without a loaded design has no converter for the driver to find.
TEST_F(QevAppOnTheFabric, MissingDesignEndsWithStatus20)
{
  temp_dir files;
  const std::string config = files.write("none.config",
                                         "board \"RFSoC4x2\"\nconfig \"none\"\n"
                                         "  fpga_config_command \"\"\n");
  const auto start = std::chrono::steady_clock::now();
  child_result r = run_program({QEVAPP, "-configfile", config, "-port", own_port()}, env(), 60);
  EXPECT_TRUE(r.exited_with(20)) << r.output;
  EXPECT_NE(r.output.find("Expecting clock measurement device at address 0xA00A0000, but didn't "
                          "find it.  Expected 0xCCCCCCCC, got 0x00000000\n"),
            std::string::npos)
      << r.output;
  const std::string last = r.output.substr(r.output.rfind("Configuring ADC/DAC\n"));
  EXPECT_EQ(last, "Configuring ADC/DAC\nERROR: Failed to find the XRFdc driver.\n");
  // The clock monitor's 2 s wait and no more.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}
