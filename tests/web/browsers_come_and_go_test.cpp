// QevApp running as a program on a virtual board of its own, with browsers played by the tests'
// own web socket client: browsers that come and go must neither stall the program nor cost a
// working browser its connection.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/temp_dir.h"
#include "tests/tools/board_owner.h"
#include "tests/web/net_client.h"
#include "web/web_protocol.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t)
{
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

std::string text_of(const std::vector<uint8_t>& m)
{
  if (word_at(m, 0) != WS_COMMAND_TEXT || m.size() < 29)
    return "";
  size_t n = std::min<size_t>((size_t)std::max(word_at(m, 24), 0), m.size() - 28);
  return std::string((const char*)m.data() + 28, n);
}

// The end of a frame: the new overlay replaces the shown one.
bool is_frame_end(const std::vector<uint8_t>& m)
{
  return word_at(m, 0) == WS_COMMAND_MOVE_LAYER_TO_LAYER && word_at(m, 8) == 3 &&
         word_at(m, 12) == 1;
}

std::vector<int32_t> resize(int w, int h)
{
  return {WS_EVENT_RESIZE, 16, w, h};
}

// QevApp in a process group of its own (the clock program it starts ends with it), its output
// gathered by a thread so that the pipe never fills.
class web_browsers : public ::testing::Test
{
 protected:
  temp_dir board;
  int port = 0;
  pid_t pid = -1;
  int output_fd = -1;
  std::thread output_reader;
  std::mutex output_mutex;
  std::string output;

  void SetUp() override
  {
    port = free_tcp_port();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string bin = QEVAPP_PATH;
    std::string path = bin.substr(0, bin.rfind('/')) + ":" + getenv("PATH");
    std::string port_text = std::to_string(port);
    std::string owner = board_owner_setting();
    fflush(stdout);
    const pid_t test = getpid();
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      end_with_parent(test);
      setpgid(0, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      setenv("QEV_BOARD_DIR", (board.path + "/board").c_str(), 1);
      setenv("PATH", path.c_str(), 1);
      putenv(owner.data());
      // The address-space check counts connection records (over 3 MB each): one arena and a fixed
      // mapping threshold keep every record a mapping of its own and keep out the 64 MB heaps
      // the allocator reserves for threads that meet on its lock (two of them failed a run).
      setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=131072", 1);
      // Line-buffered, so that its messages arrive when they are printed.
      execl("/usr/bin/stdbuf", "stdbuf", "-oL", bin.c_str(), "-configfile", QEV_CONFIG_PATH,
            "-port", port_text.c_str(), (char*)nullptr);
      _exit(127);
    }
    setpgid(pid, pid);
    close(fds[1]);
    output_fd = fds[0];
    output_reader = std::thread([this] {
      char chunk[4096];
      ssize_t n;
      while ((n = read(output_fd, chunk, sizeof chunk)) > 0)
      {
        std::lock_guard<std::mutex> hold(output_mutex);
        output.append(chunk, (size_t)n);
      }
    });
    auto start = clock_type::now();
    // Browsers are served by the main loop, which runs once the converters are up.
    while (!printed("Demo is Ready.") && ms_since(start) < 60000 && alive())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(printed("Demo is Ready.")) << tail();
  }

  void TearDown() override
  {
    if (pid > 0)
    {
      kill(-pid, SIGTERM);
      int status;
      auto start = clock_type::now();
      while (waitpid(pid, &status, WNOHANG) == 0 && ms_since(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (output_reader.joinable())
      output_reader.join();
    if (output_fd >= 0)
      close(output_fd);
  }

  bool printed(const std::string& text)
  {
    std::lock_guard<std::mutex> hold(output_mutex);
    return output.find(text) != std::string::npos;
  }

  size_t count_printed(const std::string& text)
  {
    std::lock_guard<std::mutex> hold(output_mutex);
    size_t n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
      n++;
    return n;
  }

  std::string tail()
  {
    std::lock_guard<std::mutex> hold(output_mutex);
    return "--- QevApp output (end) ---\n" +
           output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
  }

  bool alive() { return waitpid(pid, nullptr, WNOHANG) == 0; }

  // A field of /proc/<pid>/status in kB (VmRSS, VmSize).
  long status_kb(const char* field)
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(std::string(field) + ":", 0) == 0)
        return atol(line.c_str() + strlen(field) + 1);
    return -1;
  }

  int open_descriptors()
  {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d)
      return -1;
    int n = 0;
    while (readdir(d))
      n++;
    closedir(d);
    return n - 2;
  }
};

// A browser that keeps the program drawing for it: after every frame it resizes its window,
// alternating between two sizes, and takes control back when another browser took it. It opens
// the main menu first.
class working_browser
{
 public:
  std::atomic<bool> stop{false};
  std::atomic<bool> menu_seen{false};
  std::atomic<bool> dropped{false};
  std::atomic<int> frames{0};
  std::atomic<double> longest_wait_ms{0};
  std::thread reader;

  void start(int port)
  {
    reader = std::thread([this, port] { run(port); });
  }
  void finish()
  {
    stop = true;
    if (reader.joinable())
      reader.join();
  }
  ~working_browser() { finish(); }

 private:
  void note_wait(clock_type::time_point since, bool counting)
  {
    if (counting)
      longest_wait_ms = std::max(longest_wait_ms.load(), ms_since(since));
  }

  void run(int port)
  {
    ws_client c;
    if (!c.open(port) || !c.send_words(resize(1280, 720)))
    {
      dropped = true;
      return;
    }
    int size = 0;
    bool counting = false;  // waits count once the menu is open
    auto last = clock_type::now();
    std::vector<uint8_t> m;
    while (!stop)
    {
      note_wait(last, counting);
      if (!c.read_message(m, 100))
      {
        if (c.wait_closed(1))
        {
          dropped = true;
          return;
        }
        continue;
      }
      note_wait(last, counting);
      last = clock_type::now();
      if (word_at(m, 0) == WS_COMMAND_GRAPH_DATA)
        c.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(m, 56)});
      // Told that another browser is in charge, it takes control back at once.
      if (word_at(m, 0) == WS_COMMAND_CONTROL_BAR && word_at(m, 8) != WS_BAR_IN_CHARGE)
        c.send_words({WS_EVENT_TAKE_CONTROL, 8});
      std::string text = text_of(m);
      if (text == "New Graph" && !menu_seen)
      {
        menu_seen = true;
        counting = true;
      }
      if (!is_frame_end(m))
        continue;
      frames++;
      if (!menu_seen)
      {
        // The top-left corner opens the menu (built late in start-up: asked again each frame).
        c.send_words({WS_EVENT_BUTTON_DOWN, 20, 20, 20, 0});
        c.send_words({WS_EVENT_BUTTON_UP, 20, 20, 20, 0});
      }
      c.send_words(size ? resize(1240, 700) : resize(1280, 720));
      size ^= 1;
    }
  }
};

bool wait_until(const std::function<bool()>& cond, int timeout_ms)
{
  auto start = clock_type::now();
  while (!cond() && ms_since(start) < timeout_ms)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return cond();
}

}  // namespace

TEST_F(web_browsers, a_working_browser_keeps_its_connection_while_300_others_come_and_go)
{
  working_browser w;
  w.start(port);
  ASSERT_TRUE(wait_until([&] { return w.menu_seen.load(); }, 30000)) << tail();

  // 300 visitors over 20 s: a third vanish right after the handshake, a third show their page
  // (they watch) and read for a moment, a third take control and never read.
  const int visitors = 300;
  const int seconds = 20;
  struct visitor
  {
    std::unique_ptr<ws_client> c;
    clock_type::time_point leave;
    bool reads;
  };
  std::vector<visitor> present;
  auto start = clock_type::now();
  for (int i = 0; i < visitors; i++)
  {
    while (ms_since(start) < 1000.0 * seconds * i / visitors)
    {
      std::vector<uint8_t> m;
      for (auto& v : present)
        if (v.reads)
          while (v.c->read_message(m, 0))
          {}
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto c = std::make_unique<ws_client>();
    ASSERT_TRUE(c->open(port)) << "visitor " << i << "\n" << tail();
    if (i % 3)
      c->send_words(resize(700 + i, 500));
    if (i % 3 == 2)
      c->send_words({WS_EVENT_TAKE_CONTROL, 8});
    present.push_back(
        {std::move(c), clock_type::now() + std::chrono::milliseconds(i % 3 ? 150 : 0), i % 3 == 1});
    std::erase_if(present, [](const visitor& v) { return clock_type::now() >= v.leave; });
  }
  present.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  w.finish();

  EXPECT_TRUE(alive()) << tail();
  EXPECT_FALSE(w.dropped) << tail();
  EXPECT_LT(w.longest_wait_ms.load(), 1000.0);
  EXPECT_GT(w.frames.load(), 100);
  EXPECT_FALSE(printed("WS command queue blocked too long")) << tail();
}

TEST_F(web_browsers, forty_browsers_opening_at_once_each_get_the_screen)
{
  // Pages are opened on a program that has started: its fabric and clock commands have run.
  ASSERT_TRUE(wait_until([&] { return count_printed("return status was 0") >= 2; }, 60000))
      << tail();
  const int browsers = 40;
  for (int round = 0; round < 3; round++)
  {
    std::vector<std::unique_ptr<ws_client>> pages(browsers);
    std::vector<double> answered_ms(browsers, -1);
    std::atomic<bool> leave{false};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < browsers; i++)
      threads.emplace_back([&, i] {
        // A page first loads its script, then opens its socket and reports its size.
        ready++;
        while (ready < browsers)
          std::this_thread::yield();
        http_get(port, i % 2 ? "/qev_drawing.js" : "/");
        pages[i] = std::make_unique<ws_client>();
        ws_client& c = *pages[i];
        if (!c.open(port))
          return;
        auto opened = clock_type::now();
        c.send_words(resize(800 + 10 * i, 600));
        std::vector<uint8_t> m;
        // Reads on to the end of the round, as a browser does.
        while (!leave)
        {
          if (!c.read_message(m, 50))
            continue;
          if (answered_ms[i] < 0 && is_frame_end(m))
            answered_ms[i] = ms_since(opened);
        }
      });
    wait_until(
        [&] {
          return std::all_of(answered_ms.begin(), answered_ms.end(),
                             [](double t) { return t >= 0; });
        },
        6000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto asked = clock_type::now();
    http_response r = http_get(port, "/");
    double http_ms = ms_since(asked);
    leave = true;
    for (auto& t : threads)
      t.join();
    for (int i = 0; i < browsers; i++)
    {
      EXPECT_GE(answered_ms[i], 0) << "round " << round << ", browser " << i << " got nothing";
      EXPECT_LE(answered_ms[i], 2000) << "round " << round << ", browser " << i;
    }
    printf("round %d: the slowest of %d browsers was answered after %.0f ms, HTTP after %.0f ms\n",
           round, browsers, *std::max_element(answered_ms.begin(), answered_ms.end()), http_ms);
    EXPECT_EQ(r.status, 200) << "round " << round;
    EXPECT_LE(http_ms, 500) << "round " << round;
    pages.clear();
  }
  EXPECT_TRUE(alive()) << tail();
}

TEST_F(web_browsers, a_browser_that_stops_reading_is_dropped_while_another_keeps_its_frames)
{
  working_browser w;
  w.start(port);
  ASSERT_TRUE(wait_until([&] { return w.menu_seen.load(); }, 30000)) << tail();

  // A page whose tab stopped reading but whose input still comes: it takes control again and
  // again, and each time the program draws a whole frame for it that nobody takes.
  ws_client stuck;
  stuck.receive_buffer_bytes = 4096;
  ASSERT_TRUE(stuck.open(port));
  auto joined = clock_type::now();
  bool closed = false;
  for (int i = 0; ms_since(joined) < 30000; i++)
  {
    if (!stuck.send_words({WS_EVENT_TAKE_CONTROL, 8}) ||
        !stuck.send_words(i % 2 ? resize(1240, 700) : resize(1280, 720)))
    {
      closed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  double closed_after_ms = ms_since(joined);
  // Frames go on after the drop.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  w.finish();

  EXPECT_TRUE(closed) << tail();
  // Its time: 3 s without room after its buffers filled.
  EXPECT_GE(closed_after_ms, 3000);
  EXPECT_EQ(count_printed("WS command queue blocked too long -- closing connection."), 1u)
      << tail();
  EXPECT_FALSE(w.dropped) << tail();
  EXPECT_LT(w.longest_wait_ms.load(), 1000.0);
  EXPECT_TRUE(alive()) << tail();
}

TEST_F(web_browsers, a_thousand_connect_and_vanish_cycles_leave_no_record_and_flat_memory)
{
  auto cycle = [&](int i) {
    ws_client c;
    if (!c.open(port))
      return false;
    if (i % 2)
      c.send_words(resize(640, 480));
    c.close_abruptly();
    return true;
  };
  for (int i = 0; i < 50; i++)
    ASSERT_TRUE(cycle(i));
  int descriptors_before = 0;
  ASSERT_TRUE(wait_until([&] { return (descriptors_before = open_descriptors()) > 0; }, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  descriptors_before = open_descriptors();
  long rss_before = status_kb("VmRSS"), size_before = status_kb("VmSize");

  for (int i = 0; i < 1000; i++)
    ASSERT_TRUE(cycle(i)) << "cycle " << i << "\n" << tail();

  // Every socket and every record (over 3 MB of address space each) is let go.
  EXPECT_TRUE(wait_until([&] { return open_descriptors() <= descriptors_before; }, 10000))
      << open_descriptors() << " descriptors, " << descriptors_before << " before";
  EXPECT_TRUE(wait_until([&] { return status_kb("VmSize") - size_before < 20000; }, 10000))
      << "VmSize " << size_before << " kB before, " << status_kb("VmSize") << " kB after";
  long rss_after = status_kb("VmRSS");
  printf(
      "QevApp resident memory around 1000 connect-and-vanish cycles: %ld kB before, %ld kB "
      "after\n",
      rss_before, rss_after);
  EXPECT_LT(rss_after - rss_before, 20000);
  EXPECT_TRUE(alive()) << tail();
}
