// A late FFT run on the simulated fabric: three spectrum curves share the engine, and one run is
// held back (the fabric stopped while it computes). Every update each curve takes must still
// show its own source's tone, before, during and after the late run.

#include "data/freq2_data.h"
#include "tests/data/fabric_fixture.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Long runs, so the test can stop the fabric in the middle of one.
constexpr int32_t F = 65536;
constexpr double BIN_MHZ = 4915.2 / (2 * F);
// ADC A, B and C each carry a tone at a bin of their own.
constexpr int32_t TONE_BINS[3] = {8000, 17600, 27200};

class LateRun : public fabric_board
{
 protected:
  // The simulator this test loaded (it names itself in the board directory).
  int fabric_pid()
  {
    int pid = 0;
    std::ifstream(board_dir + "/fabric.pid") >> pid;
    return pid;
  }

  std::vector<freq2_data<float>*> curves;
  std::vector<int> seen;
  int wrong = 0;

  // A stopped fabric checks nothing, not even for its owner: should the test end while the fabric
  // is stopped (killed, a crash), a watcher resumes it, and it then ends with its owner, the test.
  // The watcher leaves the test's process group and tree, which are ended with a killed test, and
  // ends itself soon after the test.
  static void watch_over_stopped_fabric(int fabric)
  {
    const pid_t test = getpid();
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
      setsid();
      if (fork() == 0)
      {
        close_range(0, ~0u, 0);  // nothing of the test's kept open (ctest reads to the end)
        while (running(test))
          usleep(200000);
        kill(fabric, SIGCONT);
      }
      _exit(0);
    }
    waitpid(child, nullptr, 0);
  }

  // With calls safe in a child forked from threads only.
  static bool running(pid_t pid)
  {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
      return false;
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
      return false;
    text[n] = 0;
    const char* name_end = strrchr(text, ')');
    return name_end && name_end[1] == ' ' && name_end[2] != 'Z' && name_end[2] != 'X';
  }

  void SetUp() override
  {
    std::string options = "--noise all:-150";
    for (int k = 0; k < 3; k++)
    {
      char tone[64];
      snprintf(tone, sizeof tone, " --tone %d:%.6f:-10", k, TONE_BINS[k] * BIN_MHZ);
      options += tone;
    }
    load(options, F);
    for (int k = 0; k < 3; k++)
    {
      // No averaging: each update shows only the run it came from.
      curves.push_back(new freq2_data<float>(F, 0, k, 1, 1.0));
      seen.push_back(0);
    }
  }
  void TearDown() override
  {
    if (const int pid = fabric_pid())
      kill(pid, SIGCONT);
    for (auto* c : curves)
      delete c;
    fabric_board::TearDown();
  }

  // One main-loop pass: every curve acquires, then the update step. A curve that took an update
  // must show its own tone.
  void pass(bool wait_for_a_start)
  {
    for (auto* c : curves)
      c->acquire();
    for (size_t k = 0; k < curves.size(); k++)
    {
      curves[k]->process();
      if (curves[k]->update_count == seen[k])
        continue;
      seen[k] = curves[k]->update_count;
      const int32_t p = peak_point(*curves[k]);
      if (std::abs(p - TONE_BINS[k]) > 1)
      {
        wrong++;
        ADD_FAILURE() << "curve of ADC " << k << " shows a tone at point " << p;
      }
    }
    const bool idle = results_consumed;
    data_update_step();
    if (wait_for_a_start && idle && !results_consumed)
      wait_for_engine();
  }

  int total_updates()
  {
    int n = 0;
    for (auto* c : curves)
      n += c->update_count;
    return n;
  }
};

}  // namespace

TEST_F(LateRun, EachCurveKeepsItsOwnSourceThroughALateRun)
{
  for (int i = 0; i < 30; i++)
    pass(true);
  ASSERT_GT(total_updates(), 6);
  const int pid = fabric_pid();
  ASSERT_GT(pid, 0);
  watch_over_stopped_fabric(pid);

  // Catch a run in the middle: the fabric has taken the start (status down) and is stopped
  // before it writes its results.
  bool caught = false;
  int started = 0;
  for (int attempt = 0; attempt < 500 && !caught; attempt++)
  {
    for (auto* c : curves)
      c->acquire();
    const bool idle = results_consumed;
    data_update_step();
    if (!idle || results_consumed)
      continue;
    started++;
    while (engine[FFT_CONTROL_WORD] != 0)
      ;
    kill(pid, SIGSTOP);
    usleep(2000);
    caught = engine[FFT_STATUS_WORD] != FFT_STATUS_COMPLETE;
    if (!caught)
    {
      kill(pid, SIGCONT);
      wait_for_engine();
    }
  }
  ASSERT_TRUE(caught) << "no run caught in the middle of " << started << " started";
  for (size_t k = 0; k < curves.size(); k++)
    seen[k] = curves[k]->update_count;

  // Late by several passes, fewer than the scheduler's ten-step timeout.
  for (int i = 0; i < 5; i++)
    pass(false);
  kill(pid, SIGCONT);
  const int before = total_updates();
  for (int i = 0; i < 30; i++)
    pass(true);
  EXPECT_GT(total_updates(), before + 6);
  EXPECT_EQ(wrong, 0);
}
