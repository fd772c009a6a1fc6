// The frame path on the main thread: how fast drawing commands are built into a browser
// connection's ring, and how many bytes a frame of the start screen sends.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "app/start_screen.h"
#include "display/displays.h"
#include "web/web_display.h"
#include "web/web_protocol.h"

namespace {

// A connection whose sender keeps up: after each frame the ring is emptied at once, so only
// the cost of building the commands is measured. No server is woken.
std::unique_ptr<web_socket_connection> detached_connection()
{
  auto c = std::make_unique<web_socket_connection>(0, nullptr, nullptr);
  c->ready = true;
  return c;
}

void sender_keeps_up(web_socket_connection* c)
{
  c->command_read.store(c->command_write.load());
}

// A menu screen's frame: layer choice, fonts, labels, outlines and fills.
int widget_frame(web_socket_connection* c)
{
  int n = 0;
  c->write_layer_command(WS_COMMAND_SET_LAYER_VISIBILITY, 3), n++;
  c->write_layer_command(WS_COMMAND_SET_CURRENT_LAYER, 2), n++;
  c->write_font(30, "Helvetica"), n++;
  for (int i = 0; i < 12; i++)
  {
    c->write_rectangle(0x0040F8FF, 10, 10 + 60 * i, 400, 60 + 60 * i), n++;
    c->write_text("Graph Setup", 0xF8FCF8FF, 17, 200, 35 + 60 * i), n++;
  }
  for (int i = 0; i < 20; i++)
    c->write_line(0x00FC00FF, 1, 0, i, 100, i), n++;
  c->write_layer_to_layer(WS_COMMAND_COPY_LAYER_TO_LAYER, 2, 0), n++;
  c->write_layer_to_layer(WS_COMMAND_MOVE_LAYER_TO_LAYER, 3, 1), n++;
  return n;
}

void BM_widget_frame(benchmark::State& state)
{
  auto c = detached_connection();
  int64_t commands = 0, bytes = 0;
  for (auto _ : state)
  {
    int before = c->command_write.load();
    commands += widget_frame(c.get());
    for (int i = before; i != c->command_write.load(); i = (i + 1) % WS_COMMAND_SLOTS)
    {
      int32_t len;
      memcpy(&len, c->commands[i].data + 4, 4);
      bytes += (len + 3) & ~3;
    }
    sender_keeps_up(c.get());
  }
  state.SetItemsProcessed(commands);
  state.counters["commands_per_frame"] = (double)commands / state.iterations();
  state.counters["bytes_per_frame"] = (double)bytes / state.iterations();
}
BENCHMARK(BM_widget_frame);

// A graph frame: four curves of 2000 columns each.
void BM_graph_frame(benchmark::State& state)
{
  auto c = detached_connection();
  std::vector<float> pairs(4000);
  for (int i = 0; i < 2000; i++)
  {
    pairs[2 * i] = sinf(i * 0.01f) - 0.1f;
    pairs[2 * i + 1] = sinf(i * 0.01f) + 0.1f;
  }
  int64_t commands = 0;
  for (auto _ : state)
  {
    c->write_layer_command(WS_COMMAND_SET_CURRENT_LAYER, 3);
    for (int k = 0; k < 4; k++)
      c->write_graph_data(0x00FC00FF, 2000, pairs.data(), 0, 1, 0, 2000, -1.5f, 1.5f, 50, 50, 1800,
                          900);
    c->write_layer_to_layer(WS_COMMAND_MOVE_LAYER_TO_LAYER, 3, 1);
    commands += 6;
    c->graphs_acknowledged.store(c->graphs_sent.load());
    sender_keeps_up(c.get());
  }
  state.SetItemsProcessed(commands);
  state.SetBytesProcessed(state.iterations() * (4 * (60 + 8 * 2000) + 12 + 16));
}
BENCHMARK(BM_graph_frame);

int free_port()
{
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr*)&a, sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, (sockaddr*)&a, &len);
  close(s);
  return ntohs(a.sin_port);
}

int64_t queued_bytes(web_socket_connection* c, int* commands)
{
  int64_t bytes = 0;
  *commands = 0;
  for (int i = c->command_read.load(); i != c->command_write.load(); i = (i + 1) % WS_COMMAND_SLOTS)
  {
    int32_t len;
    memcpy(&len, c->commands[i].data + 4, 4);
    bytes += (len + 3) & ~3;
    (*commands)++;
  }
  return bytes;
}

// The start screen on a 1920 x 1080 browser: the first frame draws everything, later frames
// only the animated overlay.
void BM_start_screen_frame_bytes(benchmark::State& state)
{
  web_server_port = free_port();
  board_is_rfsoc4x2 = true;
  auto* web = new web_display(3);
  the_displays = new displays(3, web);
  create_corner_areas(the_displays);
  the_displays->aspect_width = 19;
  the_displays->aspect_height = 6;
  the_displays->add_to_pane(run_hotspot, 0);
  the_displays->add_to_pane(menu_hotspot, 0);
  show_start_screen(the_displays);

  // A browser the server thread never touches: nothing wakes the server for it.
  auto* browser = new web_socket_connection(1000, nullptr, nullptr);
  browser->ready = true;
  browser->width = 1920;
  browser->height = 1080;
  web->server->connections.append(new ListElement<web_socket_connection>(browser, 1));

  int first_commands = 0, later_commands = 0;
  int64_t first_bytes = 0, later_bytes = 0;
  the_displays->refresh();
  first_bytes = queued_bytes(browser, &first_commands);
  if (getenv("QEV_BENCH_LIST"))
    for (int i = browser->command_read.load(); i != browser->command_write.load();
         i = (i + 1) % WS_COMMAND_SLOTS)
    {
      int32_t words[2];
      memcpy(words, browser->commands[i].data, 8);
      printf("command %d, %d bytes\n", words[0], words[1]);
    }
  sender_keeps_up(browser);
  for (auto _ : state)
  {
    the_displays->refresh();
    later_bytes = queued_bytes(browser, &later_commands);
    sender_keeps_up(browser);
  }
  state.counters["first_frame_bytes"] = (double)first_bytes;
  state.counters["first_frame_commands"] = first_commands;
  state.counters["later_frame_bytes"] = (double)later_bytes;
  state.counters["later_frame_commands"] = later_commands;
}
BENCHMARK(BM_start_screen_frame_bytes)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
