/*
 * Starts, finds and stops the background process that simulates the fabric of a board directory.
 * The parent stops any earlier fabric, forks, and polls until the child's pid is in fabric.pid and
 * the version word can be read in the shared memory. The child detaches, runs the simulator loop
 * and clears up after itself when that returns. The pid file is the shared state: it tells callers
 * which process to signal, and a fabric that no longer finds its own pid there is not wanted any
 * more. Because a pid may since belong to another process, its command line and environment are
 * checked before a pid from the file is signalled.
 */
#include "sim/fabric_process.h"

#include "sim/virtual_physmem.h"
#include "sim/virtual_board.h"
#include "sim/fabric_layout.h"
#include "sim/fabric_memory.h"
#include "sim/fabric_simulator.h"
#include "util/exit_status.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ANSWER_TIMEOUT_MS = 30000;
constexpr int STOP_TIMEOUT_MS = 5000;

std::string board_file(const char* name)
{
  return std::string(virtual_board_dir()) + "/" + name;
}

void sleep_ms(int ms)
{
  timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

int read_pid_file()
{
  FILE* f = fopen(board_file("fabric.pid").c_str(), "r");
  if (!f)
    return 0;
  int pid = 0;
  if (fscanf(f, "%d", &pid) != 1)
    pid = 0;
  fclose(f);
  return pid > 0 ? pid : 0;
}

bool write_pid_file(int pid)
{
  std::string path = board_file("fabric.pid");
  // Written aside and renamed over the old file, so a process polling fabric.pid reads the old pid
  // or the new one, not a half-written number.
  std::string temporary = path + ".new";
  FILE* f = fopen(temporary.c_str(), "w");
  if (!f)
    return false;
  fprintf(f, "%d\n", pid);
  if (fclose(f) != 0 || rename(temporary.c_str(), path.c_str()) != 0)
  {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Reads a /proc file of a process whole (NUL-separated lists).
std::string read_proc(int pid, const char* what)
{
  std::string path = "/proc/" + std::to_string(pid) + "/" + what;
  FILE* f = fopen(path.c_str(), "r");
  if (!f)
    return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  fclose(f);
  return text;
}

// A zombie counts as ended: a fabric forked by this same process stays one until it is reaped, and
// a test for mere existence would keep stop_fabric waiting through its timeouts.
bool alive(int pid)
{
  std::string stat = read_proc(pid, "stat");
  // The last parenthesis ends the command name, which may hold some itself; the state letter comes
  // after one space, as the S in "12 (a) b) S".
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size())
    return false;
  char state = stat[close_paren + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace

// Four arguments cover the longest form: with "qemu-aarch64", "/bin/qev_board", "qev_board",
// "fabric", first becomes 1, then 2 because the name repeats, and the last two entries match.
// Without an emulator first stays 0 and the first two entries decide.
bool is_fabric_command_line(const std::string& command)
{
  std::vector<std::string> args;
  for (size_t at = 0; at < command.size() && args.size() < 4;)
  {
    size_t end = command.find('\0', at);
    if (end == std::string::npos)
      end = command.size();
    args.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  auto base_name = [](const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  };
  // Emulated (an arm64 build under qemu-user), another process's command line starts with the
  // emulator and, with binfmt's P flag, the program's path before its own first argument.
  size_t first = 0;
  if (!args.empty() && (base_name(args[0]).find("qemu") != std::string::npos ||
                        args[0].find("binfmt") != std::string::npos))
    for (first = 1; first + 1 < args.size() && base_name(args[first + 1]) == "qev_board";)
      first++;
  return first + 1 < args.size() && base_name(args[first]) == "qev_board" &&
         args[first + 1] == "fabric";
}

namespace {

// The pid names a fabric of this board (pids are reused; only our own process is signalled).
bool is_board_fabric(int pid)
{
  if (pid <= 0 || !alive(pid))
    return false;
  if (!is_fabric_command_line(read_proc(pid, "cmdline")))
    return false;
  std::string environment = read_proc(pid, "environ");
  std::string dir;
  for (size_t at = 0; at < environment.size();)
  {
    size_t end = environment.find('\0', at);
    if (end == std::string::npos)
      end = environment.size();
    if (environment.compare(at, 14, "QEV_BOARD_DIR=") == 0)
      dir = environment.substr(at + 14, end - at - 14);
    at = end + 1;
  }
  if (dir.empty())
    dir = "/dev/shm/qev-board";
  return dir == virtual_board_dir();
}

bool fabric_answers()
{
  int fd = open_existing_virtual_physmem();
  if (fd < 0)
    return false;
  long page = sysconf(_SC_PAGESIZE);
  void* p = mmap(nullptr, (size_t)page, PROT_READ, MAP_SHARED, fd, fabric_layout::IDENTITY);
  close(fd);
  if (p == MAP_FAILED)
    return false;
  // Byte offset 12 of the identity block. Cleared memory reads 0 here, so the clearing in
  // stop_fabric before the fork keeps an earlier fabric's version from passing as the new one's
  // answer.
  bool loaded = ((volatile uint32_t*)p)[3] == fabric_layout::VERSION;
  munmap(p, (size_t)page);
  return loaded;
}

// The simulator process.
volatile sig_atomic_t stop_requested = 0;
int own_pid = 0;
fabric_owners served;

void request_stop(int)
{
  stop_requested = 1;
}

// A fabric whose board was removed, that another fabric replaced, or whose owner has ended has
// no reason to run.
bool still_wanted()
{
  struct stat st;
  return stat(virtual_board_dir(), &st) == 0 && read_pid_file() == own_pid &&
         fabric_owners_running(served);
}

[[noreturn]] void run_child(const fabric_bench& bench, const fabric_owners& owners)
{
  served = owners;
  setsid();
  int log = open(board_file("fabric.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int nothing = open("/dev/null", O_RDWR);
  // The standard descriptors must be replaced before close_range below, which closes the originals
  // of both files.
  dup2(nothing, 0);
  dup2(log >= 0 ? log : nothing, 1);
  dup2(log >= 0 ? log : nothing, 2);
  // Nothing of the caller's stays open here (a QevApp's listening socket, a test's pipes).
  close_range(3, ~0u, 0);
  // A log file would otherwise be fully buffered, and _exit drops what is still in the buffer.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction action = {};
  action.sa_handler = request_stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // Hardware never waits for a CPU: where allowed (root), the simulator goes ahead of the
  // programs and browsers sharing the machine, so its answers keep the design's timing.
  setpriority(PRIO_PROCESS, 0, -10);
  own_pid = getpid();
  // Must come before the simulator runs, since still_wanted compares this file with own_pid.
  if (!write_pid_file(own_pid))
    _exit(EXIT_ENVIRONMENT_FAILURE);
  int status = run_fabric_simulator(bench, &stop_requested, nullptr, still_wanted);
  // If another fabric has taken over the pid file, the memory and the file are its own and stay
  // untouched.
  if (read_pid_file() == own_pid)
  {
    clear_fabric_memory();
    unlink(board_file("fabric.pid").c_str());
  }
  _exit(status);
}

}  // namespace

int running_fabric_pid()
{
  int pid = read_pid_file();
  return is_board_fabric(pid) ? pid : 0;
}

bool stop_fabric()
{
  struct stat st;
  if (stat(virtual_board_dir(), &st) != 0)
    return true;  // no board, nothing loaded
  int pid = read_pid_file();
  bool stopped = true;
  if (is_board_fabric(pid))
  {
    kill(pid, SIGTERM);
    int waited = 0;
    while (alive(pid) && waited < STOP_TIMEOUT_MS)
      sleep_ms(5), waited += 5;
    if (alive(pid))
    {
      kill(pid, SIGKILL);
      for (waited = 0; alive(pid) && waited < 1000; waited += 5)
        sleep_ms(5);
    }
    stopped = !alive(pid);
  }
  // Done even when no fabric was running, so what a killed one left behind goes too.
  unlink(board_file("fabric.pid").c_str());
  clear_fabric_memory();
  return stopped;
}

int start_fabric(const fabric_bench& bench, const fabric_owners& owners)
{
  if (!ensure_virtual_board_dir())
  {
    printf("Cannot make the virtual board directory \"%s\".\n", virtual_board_dir());
    return EXIT_ENVIRONMENT_FAILURE;
  }
  // The fabric maps the memory that is there; a board without one gets it now.
  if (int physmem = open_virtual_physmem(); physmem >= 0)
    close(physmem);
  if (!stop_fabric())
  {
    printf("The running fabric of \"%s\" does not stop.\n", virtual_board_dir());
    return EXIT_ENVIRONMENT_FAILURE;
  }
  // Text still buffered at the fork would exist in both processes, and the child's copy would end
  // up in its log.
  fflush(stdout);
  fflush(stderr);
  pid_t child = fork();
  if (child < 0)
  {
    printf("Cannot start the fabric: %s\n", strerror(errno));
    return EXIT_ENVIRONMENT_FAILURE;
  }
  if (child == 0)
    run_child(bench, owners);
  for (int waited = 0; waited < ANSWER_TIMEOUT_MS; waited += 5)
  {
    if (read_pid_file() == child && fabric_answers())
      return 0;
    int status;
    // Also reaps the child, so an early failure is reported at once instead of after the full
    // timeout.
    if (waitpid(child, &status, WNOHANG) == child)
    {
      printf("The fabric ended before it answered; see \"%s\".\n",
             board_file("fabric.log").c_str());
      return EXIT_ENVIRONMENT_FAILURE;
    }
    sleep_ms(5);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  printf("The fabric did not answer within %d s.\n", ANSWER_TIMEOUT_MS / 1000);
  return EXIT_ENVIRONMENT_FAILURE;
}
