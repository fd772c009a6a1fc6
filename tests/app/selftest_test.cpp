// QevApp -selftest on the virtual bench: it passes on the default bench and fails, naming what,
// on a bench with a cable missing, a loopback 6 dB off and no design; the generators are silent
// after every run; a board held by a running QevApp is refused; the front panel shows the run.

#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "tests/app/temp_dir.h"
#include "tests/board/private_board.h"
#include "tests/tools/board_owner.h"
#include "tests/util/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string QEVAPP = QEVAPP_PATH;
const std::string BIN = QEVAPP.substr(0, QEVAPP.rfind('/'));

std::string config_text(const std::string& fpga_command)
{
  return "board \"RFSoC4x2\"\nconfig \"self test\"\n  fpga_config_command \"" + fpga_command +
         "\"\n  clock_config_command \"qev_clock_config 4915.2 4915.2\"\n"
         "  adc_sampling_rate_hz 4915200000\n  dac_sampling_rate_hz 4915200000\n"
         "  fft_output_size 8192\n";
}

std::string fabric_command(const std::string& bench)
{
  return "qev_board fabric --owner $PPID --fft-size 8192 " + bench;
}

std::string read_file(const std::string& path)
{
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int count_of(const std::string& text, const std::string& part)
{
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

class SelfTest : public testing::Test
{
 protected:
  temp_dir dir;
  std::string board_dir = dir.path + "/board";

  // The MIO lock of their own, where the kernel allows it: the clock programs and front panels of
  // other tests then never hold this one's up.
  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", board_dir.c_str(), 1);
    enter_private_ipc_namespace();
  }
  void TearDown() override
  {
    run_program({BIN + "/qev_board", "stop"}, {"QEV_BOARD_DIR=" + board_dir});
    unsetenv("QEV_BOARD_DIR");
  }

  std::vector<std::string> env() const
  {
    return {"QEV_BOARD_DIR=" + board_dir, "PATH=" + BIN + ":" + std::string(getenv("PATH")),
            board_owner_setting()};
  }

  child_result self_test(const std::string& fpga_command)
  {
    const std::string config = dir.write("selftest.config", config_text(fpga_command));
    return run_program({QEVAPP, "-selftest", "-configfile", config}, env(), 60);
  }

  // Every generator word and noise word as a silent DAC has them.
  void expect_generators_silent()
  {
    volatile uint32_t* noise = hwalloc_block(DAC_NOISE_ADDRESS, DAC_NOISE_LENGTH);
    for (int i = 0; i < 2; i++)
    {
      volatile uint32_t* g = hwalloc_block(
          SIGNAL_GENERATOR_BASE_ADDRESS + SIGNAL_GENERATOR_STRIDE * i, SIGNAL_GENERATOR_LENGTH);
      for (int w = 0; w < 7; w++)
        EXPECT_EQ(g[w], w == 5 ? 0xFFFFFFFFu : 0u) << "DAC entry " << i << " word " << w;
      EXPECT_EQ(noise[i], 0u) << "DAC entry " << i;
      hwfree(g, SIGNAL_GENERATOR_LENGTH);
    }
    hwfree(noise, DAC_NOISE_LENGTH);
  }
};

struct bench_case
{
  const char* name;
  const char* bench;    // qev_board fabric options
  int failed_lines;     // FAIL lines expected
  const char* failing;  // how every FAIL line starts
  const char* fault;    // and what it says went wrong
  const char* passing;  // a path that still passes, or null
};

const bench_case BENCH_CASES[] = {
    {"default", "", 0, "", "", "DAC B -> ADC A at 368.640 MHz"},
    {"no cable to ADC A", "--cable 1:50", 3, "DAC B -> ADC A at ",
     ": no tone: ", "DAC B -> ADC B at"},
    {"loopback 6 dB weaker", "--loopback-loss 16", 6, "DAC B -> ADC ", ": level wrong: ", nullptr},
    {"loopback 6 dB stronger", "--loopback-loss 4", 6, "DAC B -> ADC ", ": level wrong: ", nullptr},
};

class SelfTestBench : public SelfTest, public testing::WithParamInterface<bench_case>
{};

}  // namespace

TEST_P(SelfTestBench, JudgesTheLoopbackAndLeavesTheGeneratorsSilent)
{
  const bench_case& c = GetParam();
  child_result r = self_test(fabric_command(c.bench));
  const std::string& out = r.output;
  const bool pass = c.failed_lines == 0;
  EXPECT_TRUE(r.exited_with(pass ? 0 : 30)) << r.wait_status << "\n" << out;
  EXPECT_EQ(count_of(out, "Self test  FAIL  "), c.failed_lines) << out;
  if (!pass)
  {
    size_t at = 0;
    for (int k = 0; k < c.failed_lines; k++)
    {
      at = out.find("Self test  FAIL  ", at);
      ASSERT_NE(at, std::string::npos);
      const std::string line = out.substr(at, out.find('\n', at) - at);
      EXPECT_EQ(line.rfind(std::string("Self test  FAIL  ") + c.failing, 0), 0u) << line;
      EXPECT_NE(line.find(c.fault), std::string::npos) << line;
      at++;
    }
  }
  if (c.passing)
  {
    EXPECT_NE(out.find(std::string("Self test  PASS  ") + c.passing), std::string::npos) << out;
  }
  for (const char* check :
       {"PASS  Design identity: design 4.3.0, software 4.3.0", "PASS  Clock chips: locked",
        "PASS  Clock rates:", "PASS  Clock 0:", "PASS  ADC tile 0:",
        "PASS  FFT engine: run complete", "PASS  Generators off: 2 of 2 DACs silent"})
    EXPECT_NE(out.find(std::string("Self test  ") + check), std::string::npos) << check << out;
  EXPECT_NE(out.find(pass ? "Self test PASS: " : "Self test FAIL: "), std::string::npos);
  EXPECT_NE(out.find("The ADCs and DACs are shut down.\n"), std::string::npos);

  const std::string result = read_file(board_dir + "/selftest.result");
  EXPECT_EQ(result.rfind("Qev self test\ntime = ", 0), 0u) << result;
  EXPECT_NE(result.find(pass ? "\nresult = PASS\n" : "\nresult = FAIL\n"), std::string::npos);
  EXPECT_EQ(count_of(result, "FAIL | "), c.failed_lines) << result;
  EXPECT_EQ(read_file(board_dir + "/SELFTEST.txt")
                .rfind(pass ? "SELF TEST\nPASS\n" : "SELF TEST\nFAIL\n", 0),
            0u);
  expect_generators_silent();
}

INSTANTIATE_TEST_SUITE_P(Benches, SelfTestBench, testing::ValuesIn(BENCH_CASES),
                         [](const testing::TestParamInfo<bench_case>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             ch = isalnum((unsigned char)ch) ? ch : '_';
                           return n;
                         });

// Without a design the driver finds no converter: the test says so and ends with its own status,
// not the start-up's 20.
TEST_F(SelfTest, WithoutTheFabricItNamesTheDesign)
{
  child_result r = self_test("");
  EXPECT_TRUE(r.exited_with(30)) << r.output;
  EXPECT_NE(r.output.find("Self test  FAIL  Design identity: no Qev design loaded (identity word "
                          "0x00000000); software 4.3.0\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Self test  SKIP  Other checks: "), std::string::npos);
  EXPECT_NE(r.output.find("Self test FAIL: 1 of 2 checks failed: Design identity.\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Configuring ADC/DAC"), std::string::npos) << r.output;
}

// A board whose QevApp holds its lock is left alone: no design loaded, no result written.
TEST_F(SelfTest, RefusesABoardARunningQevAppHolds)
{
  ASSERT_EQ(mkdir(board_dir.c_str(), 0755), 0);
  const std::string lock = board_dir + "/qevapp.lock";
  int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(write(fd, "4242\n", 5), 5);
  child_result r = self_test(fabric_command(""));
  close(fd);
  EXPECT_TRUE(r.exited_with(31)) << r.output;
  EXPECT_NE(r.output.find("Self test refused: QevApp (pid 4242) is running on this board"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Executing command"), std::string::npos) << r.output;
  EXPECT_NE(access((board_dir + "/selftest.result").c_str(), F_OK), 0);
}

// Ctrl-C in the middle of the tones: the run is cancelled between two steps, the generators go
// silent, then the converters, and the program ends by the interrupt.
TEST_F(SelfTest, AnInterruptSilencesTheGeneratorsFirst)
{
  std::string paths;
  for (int i = 0; i < 16; i++)
    paths += std::string(i ? ", " : "") + (i % 2 ? "DAC B -> ADC B" : "DAC B -> ADC A");
  const std::string config =
      dir.write("selftest.config",
                "board \"RFSoC4x2\"\nconfig \"many tones\"\n  fpga_config_command \"" +
                    fabric_command("--fft-size 32768") +
                    "\"\n  adc_sampling_rate_hz 4915200000\n  dac_sampling_rate_hz 4915200000\n"
                    "  selftest_paths \"" +
                    paths + "\"\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid == 0)
  {
    end_with_parent(test);
    setpgid(0, 0);
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    exec_program({QEVAPP, "-selftest", "-configfile", config}, env());
  }
  setpgid(pid, pid);
  close(fds[1]);
  std::string out;
  bool sent = false;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
  {
    out.append(chunk, (size_t)n);
    if (!sent && out.find("Self test  PASS  DAC B -> ADC A at ") != std::string::npos)
    {
      kill(-pid, SIGINT);
      sent = true;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(sent) << out;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << out;
  const size_t cancelled = out.find("Self test  FAIL  Self test: cancelled before its end\n");
  ASSERT_NE(cancelled, std::string::npos) << out;
  EXPECT_LT(cancelled, out.find("The ADCs and DACs are shut down.\n")) << out;
  EXPECT_NE(read_file(board_dir + "/selftest.result").find("cancelled before its end"),
            std::string::npos);
  expect_generators_silent();
}

// The configuration file's own faults keep their status.
TEST_F(SelfTest, ConfigurationSyntaxErrorKeeps10)
{
  const std::string config = dir.write("bad.config", "config \"a\"\n  selftest_loss_dB\n");
  child_result r = run_program({QEVAPP, "-selftest", "-configfile", config}, env(), 60);
  EXPECT_TRUE(r.exited_with(10)) << r.output;
}

// The front-panel program, running beside it, shows "SELF TEST" over "Running" while it runs and
// the verdict after, as qev_board panel reads the display.
TEST_F(SelfTest, TheFrontPanelShowsTheRun)
{
  auto panel = [&] {
    child_result p = run_program({BIN + "/qev_board", "panel"}, {"QEV_BOARD_DIR=" + board_dir});
    return p.output;
  };
  auto shows = [&](const char* line_2) {
    return panel() == std::string("+----------------+\n|   SELF TEST    |\n|") + line_2 +
                          "|\n+----------------+\n";
  };
  ASSERT_EQ(mkdir(board_dir.c_str(), 0755), 0);
  fflush(stdout);
  const pid_t test = getpid();
  pid_t front = fork();
  if (front == 0)
  {
    end_with_parent(test);
    freopen("/dev/null", "w", stdout);
    exec_program({BIN + "/malvero_RFSoC4x2"}, env());
  }
  // Past the banner, whose frames hold the display, the screens look for news ten times a second.
  auto until = [](const std::function<bool()>& f, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!f() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return f();
  };
  EXPECT_TRUE(until([&] { return panel().find("|      This      |") != std::string::npos; }, 30));

  const std::string config = dir.write("selftest.config", config_text(fabric_command("")));
  pid_t run = fork();
  if (run == 0)
  {
    end_with_parent(test);
    freopen("/dev/null", "w", stdout);
    exec_program({QEVAPP, "-selftest", "-configfile", config}, env());
  }
  EXPECT_TRUE(until([&] { return shows("    Running     "); }, 20)) << panel();
  int status = 0;
  waitpid(run, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(until([&] { return shows("      PASS      "); }, 15)) << panel();
  kill(front, SIGKILL);
  waitpid(front, nullptr, 0);
}
