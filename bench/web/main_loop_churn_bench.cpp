// The main loop's pass time while one browser works in the main menu (a redraw after every
// frame, by alternating resizes) and other browsers keep opening and closing the page, as phone
// tabs and second laptops do. Prints the median, 99th percentile and maximum pass time, the
// working browser's longest wait for a message, and whether it was dropped.
//
// Usage: web_main_loop_churn_bench [seconds] [churning connections]   (default 20 and 300)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "core/app_state.h"
#include "app/main_menu.h"
#include "app/start_display.h"
#include "tests/web/net_client.h"
#include "web/web_protocol.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t)
{
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

struct working_browser_result
{
  int frames = 0;
  double longest_wait_ms = 0;
  bool dropped = false;
};

// Reads everything, acknowledges graphs, and asks for the next frame as soon as one has ended.
void work(int port, const std::atomic<bool>& stop, working_browser_result& r)
{
  ws_client c;
  if (!c.open(port))
  {
    r.dropped = true;
    return;
  }
  c.send_words({WS_EVENT_RESIZE, 16, 1280, 720});
  bool menu_asked = false;
  int size = 0;
  auto last = clock_type::now();
  auto started = clock_type::now();
  std::vector<uint8_t> m;
  while (!stop)
  {
    // A wait still going on counts too.
    if (ms_since(started) > 2000)
      r.longest_wait_ms = std::max(r.longest_wait_ms, ms_since(last));
    if (!c.read_message(m, 200))
    {
      if (c.wait_closed(1))
      {
        r.dropped = true;
        return;
      }
      // Nothing came: ask again (the other browsers may hold the display).
      c.send_words({WS_EVENT_RESIZE, 16, 1280 - 40 * size, 720 - 20 * size});
      size ^= 1;
      continue;
    }
    if (ms_since(started) > 2000)
      r.longest_wait_ms = std::max(r.longest_wait_ms, ms_since(last));
    last = clock_type::now();
    int type = word_at(m, 0);
    if (type == WS_COMMAND_GRAPH_DATA)
      c.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(m, 56)});
    bool frame_end = type == WS_COMMAND_MOVE_LAYER_TO_LAYER && word_at(m, 8) == 3;
    bool notice_end =
        type == WS_COMMAND_TEXT && std::string((const char*)m.data() + 28) == "Click to reclaim.";
    if (!frame_end && !notice_end)
      continue;
    r.frames++;
    if (!menu_asked)
    {
      c.send_words({WS_EVENT_BUTTON_DOWN, 20, 20, 20, 0});
      c.send_words({WS_EVENT_BUTTON_UP, 20, 20, 20, 0});
      menu_asked = true;
    }
    c.send_words({WS_EVENT_RESIZE, 16, 1280 - 40 * size, 720 - 20 * size});
    size ^= 1;
  }
}

// Opens `count` connections over `seconds`: a third vanish at once, a third show themselves
// (their resize claims the display) and read for a moment, a third claim and never read.
void churn(int port, int count, int seconds, const std::atomic<bool>& stop)
{
  struct visitor
  {
    ws_client* c;
    clock_type::time_point leave;
  };
  std::vector<visitor> open;
  auto start = clock_type::now();
  for (int i = 0; i < count && !stop; i++)
  {
    auto due = start + std::chrono::milliseconds((int64_t)seconds * 1000 * i / count);
    while (clock_type::now() < due && !stop)
    {
      for (auto& v : open)
      {
        std::vector<uint8_t> m;
        if (v.c && i % 3 == 1)
          while (v.c->read_message(m, 0))
          {}
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto* c = new ws_client;
    if (c->open(port))
    {
      if (i % 3 != 0)
        c->send_words({WS_EVENT_RESIZE, 16, 800 + i % 400, 600});
      open.push_back({c, clock_type::now() + std::chrono::milliseconds(i % 3 == 0 ? 0 : 150)});
    }
    else
      delete c;
    for (auto& v : open)
      if (v.c && clock_type::now() >= v.leave)
      {
        v.c->close_abruptly();
        delete v.c;
        v.c = nullptr;
      }
    std::erase_if(open, [](const visitor& v) { return !v.c; });
  }
  for (auto& v : open)
    delete v.c;
}

}  // namespace

int main(int argc, char** argv)
{
  int seconds = argc > 1 ? atoi(argv[1]) : 20;
  int count = argc > 2 ? atoi(argv[2]) : 300;
  char board[] = "/tmp/qev-bench-XXXXXX";
  if (!mkdtemp(board))
    return 1;
  setenv("QEV_BOARD_DIR", board, 1);
  // The program's own account of every file served would drown the figures.
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);

  web_port = free_tcp_port();
  board_is_rfsoc4x2 = true;
  start_display();
  build_menus();

  std::atomic<bool> stop{false};
  working_browser_result worker;
  std::thread working([&] { work(web_port, stop, worker); });
  // The working browser settles with the menu open before the others come.
  for (auto t = clock_type::now(); ms_since(t) < 1500;)
    main_loop_pass();
  std::thread churning([&] { churn(web_port, count, seconds, stop); });

  std::vector<double> pass_us;
  auto start = clock_type::now();
  while (ms_since(start) < seconds * 1000.0 + 1000)
  {
    auto t = clock_type::now();
    main_loop_pass();
    pass_us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t).count());
  }
  stop = true;
  churning.join();
  // The working browser's reader ends within its read time-out while the loop still runs.
  for (auto t = clock_type::now(); ms_since(t) < 500;)
    main_loop_pass();
  working.join();

  std::sort(pass_us.begin(), pass_us.end());
  auto at = [&](double q) {
    return pass_us[(size_t)(q * (pass_us.size() - 1))];
  };
  fprintf(stderr,
          "main loop passes: %zu over %d s with %d churning connections\n"
          "pass time: median %.0f us, p99 %.0f us, max %.0f us\n"
          "working browser: %d frames or notices, longest wait %.0f ms, %s\n",
          pass_us.size(), seconds, count, at(0.5), at(0.99), pass_us.back(), worker.frames,
          worker.longest_wait_ms, worker.dropped ? "DROPPED" : "kept its connection");
  std::system((std::string("rm -rf '") + board + "'").c_str());
  // The program never tears its displays down; neither does this.
  _exit(worker.dropped ? 2 : 0);
}
