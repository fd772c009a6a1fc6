#include "sim/chip_state_file.h"
#include "sim/fabric_layout.h"
#include "sim/fabric_process.h"
#include "sim/fabric_simulator.h"
#include "sim/lmx2594_model.h"
#include "sim/virtual_converter.h"
#include "tests/sim/fabric_access.h"
#include "tests/sim/virtual_fabric.h"
#include "tests/tools/environment_setting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace fl = fabric_layout;
namespace vc = virtual_converter;

namespace {

uint32_t tile_word(const fabric_access& f, int t, uint32_t offset)
{
  return f.word(vc::BASE + vc::tile_offset(t) + offset);
}

bool process_alive(int pid)
{
  std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

struct board_case
{
  const char* board;
  uint32_t version;
  uint32_t ip_type;
  bool present[8];  // DAC tiles 0-3, ADC tiles 0-3
  uint32_t masks[8];
};

TEST(fabric_process, a_loaded_fabric_serves_identity_clocks_and_the_boards_converter)
{
  const board_case cases[] = {
      {"RFSoC4x2",
       0x02060000,
       2,
       {true, false, true, false, true, false, true, false},
       {1, 0, 1, 0, 3, 0, 3, 0}},
      {"ZCU111",
       0x02010000,
       1,
       {true, true, false, false, true, true, true, true},
       {0xF, 0xF, 0, 0, 3, 3, 3, 3}},
  };
  for (const board_case& c : cases)
  {
    SCOPED_TRACE(c.board);
    virtual_fabric board({"--board", c.board, "--adc-rate", "4000", "--dac-rate", "2000"});
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    fabric_access f;
    ASSERT_TRUE(f.regs);
    EXPECT_EQ(f.word(fl::IDENTITY + 12) >> 24, 0xDCu);
    EXPECT_NE(f.word(fl::IDENTITY) | f.word(fl::IDENTITY + 4) | f.word(fl::IDENTITY + 8), 0u);

    EXPECT_EQ(f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_ID), 0xCCCCCCCCu);
    ASSERT_EQ(f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_COUNT), 3u);
    EXPECT_EQ(f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_REFERENCE), 100000000u);
    EXPECT_EQ(f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_EXPECTED), 500000000u);  // 4000 MHz / 8
    EXPECT_EQ(f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_EXPECTED + 4), 250000000u);
    // A measurement asked for is taken and the request word cleared.
    f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_MEASURED) = 0;
    f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_START) = 1;
    EXPECT_TRUE(fabric_access::wait_for(
        [&] { return f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_START) == 0; }));
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_MEASURED + 4 * i),
                f.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_EXPECTED + 4 * i));

    EXPECT_EQ(f.word(vc::BASE + vc::VERSION), c.version);
    EXPECT_EQ(f.word(vc::BASE + vc::IP_TYPE), c.ip_type);
    for (int t = 0; t < 8; t++)
    {
      SCOPED_TRACE(t);
      EXPECT_EQ(tile_word(f, t, vc::CURRENT_STATE), c.present[t] ? 15u : 0u);
      EXPECT_EQ(tile_word(f, t, vc::STATUS), c.present[t] ? 0xFu : 0u);
      EXPECT_EQ(tile_word(f, t, vc::BLOCK_MASK), c.masks[t]);
    }
  }
}

TEST(fabric_process, reload_replaces_the_running_fabric_and_stop_leaves_zeros)
{
  virtual_fabric board;
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  int first = board.pid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(board.load({"--board", "ZCU111"}), 0) << board.loaded.out;
  int second = board.pid();
  EXPECT_NE(second, first);
  EXPECT_FALSE(process_alive(first));
  fabric_access f;
  EXPECT_EQ(f.word(vc::BASE + vc::VERSION), 0x02010000u);  // the new design answers

  EXPECT_EQ(board.stop(), 0);
  EXPECT_FALSE(process_alive(second));
  EXPECT_FALSE(std::filesystem::exists(board.dir + "/fabric.pid"));
  EXPECT_EQ(f.word(fl::IDENTITY + 12), 0u);
  EXPECT_EQ(f.word(vc::BASE + vc::LOADED), 0u);
  EXPECT_EQ(tile_word(f, 4, vc::CURRENT_STATE), 0u);
  EXPECT_EQ(f.word(fl::CLOCK_MEASUREMENT), 0u);
  EXPECT_EQ(board.stop(), 0);  // stopping a board without a fabric is fine
}

// Its board removed, or its pid file (another fabric's start removes it, or a stop that found
// no fabric of this board): the fabric is no longer wanted.
// Only a fabric is ever signalled: found by its command line, natively and as an arm64 build
// under qemu-user, whose /proc command line starts with the emulator.
TEST(fabric_process, a_fabric_is_known_by_its_command_line_native_or_emulated)
{
  using namespace std::string_literals;
  struct
  {
    std::string line;
    bool fabric;
  } cases[] = {
      {"qev_board\0fabric\0--board\0ZCU111\0"s, true},
      {"/opt/Qev/bin/qev_board\0fabric\0"s, true},
      {"/usr/libexec/qemu-binfmt/aarch64-binfmt-P\0build-arm64/bin/qev_board\0"
       "build-arm64/bin/qev_board\0fabric\0--fft-size\0"s,
       true},
      {"/usr/bin/qemu-aarch64\0bin/qev_board\0fabric\0"s, true},
      {"qev_board\0stop\0"s, false},
      {"QevApp\0fabric\0"s, false},
      {"/usr/bin/qemu-aarch64\0bin/QevApp\0fabric\0"s, false},
      {"not_qev_board\0fabric\0"s, false},
      {"qev_board"s, false},
      {""s, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_fabric_command_line(c.line), c.fabric) << c.line;
}

TEST(fabric_process, a_fabric_whose_board_or_pid_file_is_removed_ends_by_itself)
{
  for (const char* removed : {"", "/fabric.pid"})
  {
    SCOPED_TRACE(removed);
    int pid;
    {
      virtual_fabric board;
      ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
      pid = board.pid();
      std::filesystem::remove_all(board.dir + removed);
      EXPECT_TRUE(fabric_access::wait_for([&] { return !process_alive(pid); }, 5000));
    }
    if (process_alive(pid))
      kill(pid, SIGKILL);
  }
}

// A process that stays until it is killed.
pid_t start_sleeper()
{
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0)
    for (;;)
      pause();
  return pid;
}

// The owner a test or a program names: killed, the fabric ends soon after and leaves the board as
// one without a design (whether or not the owner's parent has collected it yet).
TEST(fabric_process, a_fabric_ends_soon_after_its_owner_is_killed)
{
  struct owner_case
  {
    const char* named_by;
    bool reaped;
  };
  for (const owner_case& c : {owner_case{"--owner", true}, owner_case{"QEV_BOARD_OWNER", false}})
  {
    SCOPED_TRACE(c.named_by);
    pid_t owner = start_sleeper();
    ASSERT_GT(owner, 0);
    int pid = 0;
    {
      virtual_fabric board({}, false);
      environment_setting named{"QEV_BOARD_OWNER"};
      std::vector<std::string> options;
      if (std::string(c.named_by) == "--owner")
        options = {"--owner", std::to_string(owner)};
      else
        named.set(std::to_string(owner));
      ASSERT_EQ(board.load(options), 0) << board.loaded.out;
      pid = board.pid();
      ASSERT_GT(pid, 0);
      // It serves its owner for as long as that runs.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      EXPECT_TRUE(process_alive(pid));

      kill(owner, SIGKILL);
      if (c.reaped)
        waitpid(owner, nullptr, 0);
      EXPECT_TRUE(fabric_access::wait_for([&] { return !process_alive(pid); }, 5000));
      EXPECT_FALSE(std::filesystem::exists(board.dir + "/fabric.pid"));
      fabric_access f;
      EXPECT_EQ(f.word(fl::IDENTITY + 12), 0u);
    }
    if (!c.reaped)
      waitpid(owner, nullptr, 0);
    if (pid > 0 && process_alive(pid))
      kill(pid, SIGKILL);
  }
}

TEST(fabric_process, an_owner_that_is_not_a_running_process_loads_nothing)
{
  // A process that has ended and been collected.
  pid_t ended = fork();
  if (ended == 0)
    _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string gone = std::to_string(ended);
  struct owner_case
  {
    std::vector<std::string> options;
    const char* environment;  // QEV_BOARD_OWNER, when set
    std::string message;
  };
  const owner_case cases[] = {
      {{"--owner", "12x"}, nullptr, "The fabric's owner \"12x\" (--owner) is not a process id."},
      {{"--owner=-3"}, nullptr, "The fabric's owner \"-3\" (--owner) is not a process id."},
      {{"--owner"}, nullptr, "--owner needs a value."},
      {{"--owner", gone},
       nullptr,
       "The fabric's owner, process " + gone + " (--owner), is not running."},
      {{}, "", ""},  // empty: no owner
      {{}, "abc", "The fabric's owner \"abc\" (QEV_BOARD_OWNER) is not a process id."},
      {{},
       gone.c_str(),
       "The fabric's owner, process " + gone + " (QEV_BOARD_OWNER), is not running."},
  };
  for (const owner_case& c : cases)
  {
    SCOPED_TRACE(c.message);
    virtual_fabric board({}, false);
    environment_setting named{"QEV_BOARD_OWNER"};
    if (c.environment)
      named.set(c.environment);
    int status = board.load(c.options);
    if (c.message.empty())
    {
      EXPECT_EQ(status, 0) << board.loaded.out;
      continue;
    }
    EXPECT_EQ(status, 20);
    EXPECT_EQ(board.loaded.out.find(c.message), 0u) << board.loaded.out;
    EXPECT_NE(board.loaded.out.find("--owner PID"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(board.dir + "/fabric.pid"));
  }
}

// The fabric maps the board it was started on; one removed before it gets there is not made
// again (it would be left behind in /tmp with a memory file of 4 GiB).
TEST(fabric_process, a_fabric_never_makes_a_removed_board_again)
{
  std::string dir;
  {
    virtual_fabric board({}, false);
    dir = board.dir;
  }
  ASSERT_FALSE(std::filesystem::exists(dir));
  environment_setting board_dir{"QEV_BOARD_DIR"};
  board_dir.set(dir);
  volatile sig_atomic_t stop = 1;
  testing::internal::CaptureStdout();
  int status = run_fabric_simulator(fabric_bench(), &stop, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 20);
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(fabric_process, bad_options_load_nothing)
{
  virtual_fabric board({"--tone", "5:100:-10"});
  EXPECT_EQ(board.loaded.status, 20);
  EXPECT_NE(board.loaded.out.find("ADC 5 does not exist"), std::string::npos) << board.loaded.out;
  EXPECT_NE(board.loaded.out.find("--harmonic ADC:ORDER:DBC"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(board.dir + "/fabric.pid"));
}

// Tile sequences: the program's restart words walk the states from start to end within a few
// milliseconds; master reset brings every tile up at once.
TEST(fabric_process, restarts_walk_the_tile_states_from_start_to_end)
{
  virtual_fabric board;
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  const int present[] = {0, 2, 4, 6};
  auto all_done = [&] {
    for (int t : present)
      if (tile_word(f, t, vc::RESTART) != 0)
        return false;
    return true;
  };

  struct step
  {
    uint32_t restart_state;
    uint32_t end_state;
    uint32_t status;
  };
  const step steps[] = {
      {0x0003, 3, vc::STATUS_CLOCK_PRESENT | vc::STATUS_SUPPLIES_STABLE},  // shut down
      {0x000F, 15, 0xF},                                                   // turn on
      {0x0A0C, 12, 0xB},  // from 10 to 12: PLL locked, not operating
  };
  for (const step& s : steps)
  {
    SCOPED_TRACE(s.restart_state);
    uint32_t before = tile_word(f, 4, vc::CURRENT_STATE);
    for (int t : present)
    {
      f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART_STATE) = s.restart_state;
      f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART) = 1;
    }
    // Watch tile 4 walk once it has left its state: never backwards, never past the end.
    uint32_t previous = 0;
    bool monotonic = true, left = false;
    auto begun = std::chrono::steady_clock::now();
    bool finished = fabric_access::wait_for(
        [&] {
          uint32_t state = tile_word(f, 4, vc::CURRENT_STATE);
          left |= state != before;
          if (left && tile_word(f, 4, vc::RESTART) != 0)
          {
            monotonic &= state >= previous;
            monotonic &= state <= s.end_state;
            previous = state;
          }
          return all_done();
        },
        1000);
    ASSERT_TRUE(finished);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(200));
    EXPECT_TRUE(monotonic);
    for (int t : present)
    {
      EXPECT_EQ(tile_word(f, t, vc::CURRENT_STATE), s.end_state) << t;
      EXPECT_EQ(tile_word(f, t, vc::STATUS), s.status) << t;
    }
    EXPECT_EQ(tile_word(f, 1, vc::CURRENT_STATE), 0u);  // absent tiles stay absent
  }

  // Master reset: every present tile ends running, in one step of the simulator. The program reads
  // the tiles right after writing the reset, before a polling simulator can answer: a state
  // between the old one (12) and 15 would show in its report as a tile that failed to start.
  f.word(vc::BASE + vc::MASTER_RESET) = 1;
  bool only_before_or_after = true;
  EXPECT_TRUE(fabric_access::wait_for([&] {
    for (int t : present)
    {
      uint32_t state = tile_word(f, t, vc::CURRENT_STATE);
      only_before_or_after &= state == 12 || state == 15;
    }
    return f.word(vc::BASE + vc::MASTER_RESET) == 0 && all_done();
  }));
  EXPECT_TRUE(only_before_or_after);
  for (int t : present)
    EXPECT_EQ(tile_word(f, t, vc::CURRENT_STATE), 15u) << t;
}

// A tile the board does not have reads zero in every register, as a board's converter does:
// the program's restart words there clear at once, so its waits for the tiles end with the
// present tiles, whichever board.
TEST(fabric_process, absent_tiles_read_zero_whatever_the_program_writes)
{
  struct board_case
  {
    const char* board;
    std::vector<int> absent;
  };
  const board_case cases[] = {{"RFSoC4x2", {1, 3, 5, 7}}, {"ZCU111", {2, 3}}};
  for (const board_case& c : cases)
  {
    SCOPED_TRACE(c.board);
    virtual_fabric board({"--board", c.board});
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    fabric_access f;
    for (int t : c.absent)
    {
      EXPECT_EQ(tile_word(f, t, vc::CURRENT_STATE), 0u) << t;
      f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART_STATE) = 0x000F;
      f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART) = 1;
      f.word(vc::BASE + vc::tile_offset(t) + vc::STATUS) = 0xF;
    }
    EXPECT_TRUE(fabric_access::wait_for([&] {
      for (int t : c.absent)
        for (uint32_t at = 0; at < vc::TILE_REGISTERS_LENGTH; at += 4)
          if (f.word(vc::BASE + vc::tile_offset(t) + at) != 0)
            return false;
      return true;
    }));
  }
}

// The clock program has just relocked the DAC synthesizer when the tiles are restarted: the
// restart sees the clock as it is now, not as it was at the last periodic reading.
TEST(fabric_process, a_restart_right_after_the_clock_returns_runs_the_tiles)
{
  virtual_fabric board;
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  auto* dac =
      (lmx2594_model_state*)map_chip_state("lmx2594_dac.state", sizeof(lmx2594_model_state));
  ASSERT_NE(dac, nullptr);
  load_lmx2594_model_state("lmx2594_dac.state", dac);
  dac->magic = LMX2594_MODEL_MAGIC;
  dac->programmed = 1;
  dac->locked = 0;
  dac->output_a_hz = dac->output_b_hz = 0;
  // Long enough for the fabric's periodic reading to see the clock missing.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  dac->output_a_hz = dac->output_b_hz = 4915.2e6;
  dac->locked = 1;
  const int dac_tiles[] = {0, 2};
  for (int t : dac_tiles)
  {
    f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART_STATE) = 0x000F;
    f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART) = 1;
  }
  EXPECT_TRUE(fabric_access::wait_for(
      [&] { return tile_word(f, 0, vc::RESTART) == 0 && tile_word(f, 2, vc::RESTART) == 0; }));
  for (int t : dac_tiles)
    EXPECT_EQ(tile_word(f, t, vc::CURRENT_STATE), 15u) << t;
  munmap(dac, sizeof *dac);
}

}  // namespace
