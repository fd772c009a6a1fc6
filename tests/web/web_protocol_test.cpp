#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "tests/web/web_server_fixture.h"
#include "web/connection_limit.h"
#include "web/web_protocol.h"

namespace {

class web_protocol : public web_server_fixture
{
 protected:
  // Opens a client, sends its size and waits until the server sees it ready.
  web_socket_connection* open_ready(ws_client& client, int w = 800, int h = 600)
  {
    int before = server->next_connection_id;
    if (!client.open(port))
      return nullptr;
    web_socket_connection* c = nullptr;
    if (!eventually([&] {
          for (auto* e = server->connections.head; e; e = e->next_element())
            if (e->item->id >= before && !e->item->ready)
              c = e->item;
          return c != nullptr;
        }))
      return nullptr;
    client.send_words({WS_EVENT_RESIZE, 16, w, h});
    // The server thread stores the size (ready) before it queues the resize event: wait for
    // both, or a test that drains at once races the queueing on a slow machine.
    if (!eventually([&] { return c->ready.load() && c->event_pending(); }))
      return nullptr;
    return c;
  }

  // Takes all queued events of c.
  std::vector<std::vector<uint8_t>> drain_events(web_socket_connection* c)
  {
    std::vector<std::vector<uint8_t>> out;
    while (c->event_pending())
    {
      const unsigned char* m = c->peek_event();
      int32_t len;
      memcpy(&len, m + 4, 4);
      out.emplace_back(m, m + len);
      c->next_event_done();
    }
    return out;
  }
};

std::vector<uint8_t> padded(std::vector<uint8_t> v)
{
  while (v.size() % 4)
    v.push_back(0);
  return v;
}

}  // namespace

TEST(web_colors, rgb565_becomes_rgba_with_each_channel_at_the_top_of_its_byte)
{
  EXPECT_EQ(rgb565_to_rgba(0x021F), 0x0040F8FFu);
  EXPECT_EQ(rgb565_to_rgba(0xFFFF), 0xF8FCF8FFu);
  EXPECT_EQ(rgb565_to_rgba(0), 0x000000FFu);
  EXPECT_EQ(rgb565_to_rgba(2016), 0x00FC00FFu);
}

// A browser may send one fragmented message without end; the count of its bytes must stay
// "too long" instead of wrapping round to a place inside the event slot.
TEST(web_events, an_endless_message_stays_too_long_without_overflowing)
{
  EXPECT_EQ(event_bytes_after_fragment(0, 8), 8);
  EXPECT_EQ(event_bytes_after_fragment(992, 8), WS_EVENT_SLOT_BYTES);
  int32_t received = 0;
  for (int i = 0; i < 5000; i++)
    received = event_bytes_after_fragment(received, 1 << 20);  // 5 GiB in 1 MiB fragments
  EXPECT_EQ(received, WS_EVENT_SLOT_BYTES + 1);
  EXPECT_EQ(event_bytes_after_fragment(INT32_MAX, INT32_MAX), WS_EVENT_SLOT_BYTES + 1);
}

TEST_F(web_protocol, every_command_kind_has_its_exact_layout_on_the_wire)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);

  const float pairs[4] = {1.5f, 2.5f, NAN, NAN};
  uint32_t colors[22];
  for (int i = 0; i < 22; i++)
    colors[i] = 0x01020300u + i;

  c->write_rectangle(0x11223344, 1, 2, 3, 4);
  c->write_triangle(0xFF, 1, 2, 3, 4, 5, 6);
  c->write_circle(0xFF, 10, 20, 5);
  c->write_line(0xFF, 1.0f, 1, 2, 3, 4);
  c->write_graph_data(0xAABBCCDD, 2, pairs, 0, 1, 0, 10, -1, 1, 5, 6, 100, 50);
  c->write_text("hello", 0x0040F8FF, 17, 100, 50);
  c->write_font(40, "Helvetica");
  c->write_multicolored_text(
      "A\x0b"
      "B",
      colors, 16, 7, 8);
  c->write_svg_from_web(1, 2, 0, 0, "dynamic_svg_23.svg");
  c->write_layer_command(WS_COMMAND_SET_CURRENT_LAYER, 3);
  c->write_layer_command(WS_COMMAND_CLEAR_LAYER, 31);
  c->write_layer_command(WS_COMMAND_MAKE_LAYER_VISIBLE, 1);
  c->write_layer_command(WS_COMMAND_MAKE_LAYER_HIDDEN, 2);
  c->write_layer_command(WS_COMMAND_SET_LAYER_VISIBILITY, 3);
  c->write_layer_to_layer(WS_COMMAND_COPY_LAYER_TO_LAYER, 2, 0);
  c->write_layer_to_layer(WS_COMMAND_MOVE_LAYER_TO_LAYER, 3, 1);
  c->write_beep(BEEP_ID_ENTRY_REJECTED);
  c->write_text_size("abc");

  struct expected
  {
    int type;
    int length;
  } kinds[] = {{101, 28}, {102, 36},  {103, 24}, {104, 32}, {105, 60 + 16}, {107, 34},
               {108, 26}, {109, 116}, {110, 47}, {201, 12}, {202, 12},      {203, 12},
               {204, 12}, {205, 12},  {206, 16}, {207, 16}, {301, 12},      {401, 16}};
  std::vector<std::vector<uint8_t>> got;
  for (auto& k : kinds)
  {
    std::vector<uint8_t> m;
    ASSERT_TRUE(client.read_message(m)) << "type " << k.type;
    EXPECT_EQ(word_at(m, 0), k.type);
    EXPECT_EQ(word_at(m, 4), k.length) << "type " << k.type;
    EXPECT_EQ(m.size(), (size_t)((k.length + 3) & ~3)) << "type " << k.type;
    got.push_back(m);
  }

  // Rectangle: colour then the two corners.
  EXPECT_EQ(got[0], padded(words_to_bytes(
                        {101, 28, 0x11223344, 0x3f800000, 0x40000000, 0x40400000, 0x40800000})));
  // Graph: count 1 for the first graph, columns after the fixed part, NaN kept.
  EXPECT_EQ(word_at(got[4], 8), (int32_t)0xAABBCCDD);
  EXPECT_EQ(word_at(got[4], 12), 2);
  EXPECT_EQ(float_at(got[4], 28), 10.0f);
  EXPECT_EQ(float_at(got[4], 52), 50.0f);
  EXPECT_EQ(word_at(got[4], 56), 1);
  EXPECT_EQ(float_at(got[4], 60), 1.5f);
  EXPECT_EQ(float_at(got[4], 64), 2.5f);
  EXPECT_TRUE(std::isnan(float_at(got[4], 68)));
  EXPECT_EQ(c->graphs_sent.load(), 1);
  // Text of five characters: 34 bytes, 36 on the wire, the last two zero.
  std::vector<uint8_t>& text = got[5];
  EXPECT_EQ(word_at(text, 8), 0x0040F8FF);
  EXPECT_EQ(word_at(text, 12), 17);
  EXPECT_EQ(float_at(text, 16), 100.0f);
  EXPECT_EQ(float_at(text, 20), 50.0f);
  EXPECT_EQ(word_at(text, 24), 5);
  EXPECT_EQ(std::string((char*)&text[28], 6), std::string("hello\0", 6));
  EXPECT_EQ(text[34], 0);
  EXPECT_EQ(text[35], 0);
  // Font: size, length, family.
  EXPECT_EQ(word_at(got[6], 8), 40);
  EXPECT_EQ(word_at(got[6], 12), 9);
  EXPECT_EQ(std::string((char*)&got[6][16]), "Helvetica");
  // Multicoloured text: 22 colours, flags, position, the in-band byte kept.
  EXPECT_EQ(word_at(got[7], 8), 0x01020300);
  EXPECT_EQ(word_at(got[7], 92), 0x01020315);
  EXPECT_EQ(word_at(got[7], 96), 16);
  EXPECT_EQ(float_at(got[7], 104), 8.0f);
  EXPECT_EQ(word_at(got[7], 108), 3);
  EXPECT_EQ(std::string((char*)&got[7][112]),
            "A\x0b"
            "B");
  // SVG from the server.
  EXPECT_EQ(float_at(got[8], 8), 1.0f);
  EXPECT_EQ(word_at(got[8], 24), 18);
  EXPECT_EQ(std::string((char*)&got[8][28]), "dynamic_svg_23.svg");
  EXPECT_EQ(word_at(got[14], 8), 2);
  EXPECT_EQ(word_at(got[14], 12), 0);
  EXPECT_EQ(word_at(got[16], 8), 3);
  EXPECT_EQ(word_at(got[17], 8), 3);
  EXPECT_EQ(std::string((char*)&got[17][12]), "abc");
}

TEST_F(web_protocol, graph_of_400_columns_and_commands_beyond_a_slot_are_cut_to_fit)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);
  std::vector<float> pairs(2 * 7000, 1.0f);
  c->write_graph_data(0xFF, 400, pairs.data(), 0, 1, 0, 1, 0, 1, 0, 0, 1, 1);
  c->write_graph_data(0xFF, 7000, pairs.data(), 0, 1, 0, 1, 0, 1, 0, 0, 1, 1);
  std::string long_text(60000, 'x');
  c->write_text(long_text.c_str(), 0xFF, 0, 0, 0);

  std::vector<uint8_t> m;
  ASSERT_TRUE(client.read_message(m));
  EXPECT_EQ(word_at(m, 4), 3260);
  ASSERT_TRUE(client.read_message(m));
  EXPECT_EQ(word_at(m, 12), 6242);
  EXPECT_EQ(word_at(m, 4), 60 + 8 * 6242);
  EXPECT_EQ(word_at(m, 56), 2);
  ASSERT_TRUE(client.read_message(m));
  EXPECT_EQ(word_at(m, 24), 49971);
  EXPECT_EQ(word_at(m, 4), 50000);
}

// Several messages go out per writeable callback, partial sends included, and a command whose
// wake-up was skipped (one already pending) must still go out: each arrives once, whole, in order.
TEST_F(web_protocol, commands_arrive_whole_and_in_order_however_fast_they_are_written_or_read)
{
  struct
  {
    const char* name;
    int count;
    int text_bytes;  // -1: 0 to 99, so every padding occurs
    int receive_buffer_bytes;
    int read_pause_us;
    bool one_at_a_time;  // the next is written once the last has arrived
  } cases[] = {
      {"bursts of small commands", 500, -1, 0, 0, false},
      {"slot-sized commands to a slow reader", 100, 49971, 4096, 300, false},
      {"single commands with the server idle between", 300, -1, 0, 0, true},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    ws_client client;
    client.receive_buffer_bytes = k.receive_buffer_bytes;
    web_socket_connection* c = open_ready(client);
    ASSERT_NE(c, nullptr);
    auto text_of = [&](int i) {
      return std::string(k.text_bytes < 0 ? i % 100 : k.text_bytes, (char)('a' + i % 26));
    };
    std::vector<std::vector<uint8_t>> got;
    std::atomic<int> arrived{0};
    std::thread reader([&] {
      std::vector<uint8_t> m;
      while ((int)got.size() < k.count && client.read_message(m, 3000))
      {
        got.push_back(m);
        arrived++;
        if (k.read_pause_us)
          usleep(k.read_pause_us);
      }
    });
    for (int i = 0; i < k.count && !c->closing.load(); i++)
    {
      c->write_text(text_of(i).c_str(), (uint32_t)i, 0, 0, 0);
      if (k.one_at_a_time && !eventually([&] { return arrived > i; }, 2000))
        break;
    }
    reader.join();
    ASSERT_EQ((int)got.size(), k.count);
    for (int i = 0; i < k.count; i++)
    {
      const auto& m = got[i];
      std::string text = text_of(i);
      int32_t length = WS_TEXT_FIXED_BYTES + (int32_t)text.size();
      ASSERT_EQ(word_at(m, 0), WS_COMMAND_TEXT) << "message " << i;
      ASSERT_EQ(word_at(m, 8), i);
      ASSERT_EQ(word_at(m, 4), length) << "message " << i;
      ASSERT_EQ(m.size(), (size_t)((length + 3) & ~3)) << "message " << i;
      ASSERT_EQ(std::string(m.begin() + 28, m.begin() + 28 + text.size()), text);
      for (size_t b = 28 + text.size(); b < m.size(); b++)
        ASSERT_EQ(m[b], 0) << "message " << i << " byte " << b;
    }
    client.close_abruptly();
    ASSERT_TRUE(eventually([&] { return connection_count() == 0; }));
  }
}

TEST_F(web_protocol, resize_within_101_to_19999_makes_ready_and_outside_closes)
{
  struct
  {
    int w, h;
    bool accepted;
  } cases[] = {{101, 101, true},
               {19999, 19999, true},
               {100, 600, false},
               {800, 20000, false},
               {-5, 600, false}};
  for (auto& k : cases)
  {
    ws_client client;
    ASSERT_TRUE(client.open(port));
    web_socket_connection* c = nullptr;
    ASSERT_TRUE(eventually([&] { return (c = newest()) != nullptr && !c->ready && !c->closing; }));
    client.send_words({WS_EVENT_RESIZE, 16, k.w, k.h});
    if (k.accepted)
    {
      ASSERT_TRUE(eventually([&] { return c->ready.load(); })) << k.w << "x" << k.h;
      EXPECT_EQ(c->width.load(), k.w);
      EXPECT_EQ(c->height.load(), k.h);
      EXPECT_FALSE(client.wait_closed(300));
    }
    else
      EXPECT_TRUE(client.wait_closed(10000)) << k.w << "x" << k.h;
    client.close_abruptly();
    ASSERT_TRUE(eventually([&] { return connection_count() == 0; }));
  }
}

TEST_F(web_protocol, only_queued_events_reach_the_event_ring)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);
  auto first = drain_events(c);
  ASSERT_EQ(first.size(), 1u);  // the resize itself is queued after its size is stored
  EXPECT_EQ(word_at(first[0], 0), WS_EVENT_RESIZE);

  float size[2] = {123.9f, 20.0f};
  int32_t size_words[2];
  memcpy(size_words, size, 8);
  client.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, 7});
  client.send_words({WS_EVENT_TEXT_SIZE, 16, size_words[0], size_words[1]});
  client.send_words({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0});
  ASSERT_TRUE(eventually([&] { return c->event_pending(); }));
  auto events = drain_events(c);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], words_to_bytes({WS_EVENT_BUTTON_DOWN, 20, 10, 20, 0}));
  EXPECT_EQ(c->graphs_acknowledged.load(), 7);
  pthread_mutex_lock(&c->mutex);
  EXPECT_EQ(c->text_size_width, 123);
  EXPECT_EQ(c->text_size_height, 20);
  pthread_mutex_unlock(&c->mutex);
}

// A browser's sizes are floats; those no int holds must not reach a plain conversion.
TEST_F(web_protocol, text_sizes_beyond_the_int_range_or_not_numbers_are_clamped)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);
  struct
  {
    float sent[2];
    int32_t kept[2];
  } cases[] = {
      {{NAN, 1e30f}, {0, INT32_MAX}},
      {{-1e30f, -0.5f}, {INT32_MIN, 0}},
      {{INFINITY, -INFINITY}, {INT32_MAX, INT32_MIN}},
      {{2147483520.0f, -2147483648.0f}, {2147483520, INT32_MIN}},
  };
  for (auto& k : cases)
  {
    int32_t words[2];
    memcpy(words, k.sent, 8);
    client.send_words({WS_EVENT_TEXT_SIZE, 16, words[0], words[1]});
    client.send_words({WS_EVENT_BUTTON_DOWN, 20, 1, 2, 0});  // queued after the size is taken
    bool button_seen = false;
    ASSERT_TRUE(eventually([&] {
      for (auto& m : drain_events(c))
        button_seen = button_seen || word_at(m, 0) == WS_EVENT_BUTTON_DOWN;
      return button_seen;
    }));
    pthread_mutex_lock(&c->mutex);
    EXPECT_EQ(c->text_size_width, k.kept[0]) << k.sent[0];
    EXPECT_EQ(c->text_size_height, k.kept[1]) << k.sent[1];
    pthread_mutex_unlock(&c->mutex);
  }
}

TEST_F(web_protocol, a_text_size_query_returns_the_browsers_answer_or_the_default)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);
  std::thread answer([&] {
    std::vector<uint8_t> m;
    if (client.read_message(m) && word_at(m, 0) == WS_COMMAND_TEXT_SIZE)
    {
      float size[2] = {57.8f, 20.0f};
      int32_t words[2];
      memcpy(words, size, 8);
      client.send_words({WS_EVENT_TEXT_SIZE, 16, words[0], words[1]});
    }
  });
  int w = 0, h = 0;
  c->query_text_size("Qev", &w, &h);
  answer.join();
  EXPECT_EQ(w, 57);
  EXPECT_EQ(h, 20);

  // Nobody answers: the default after the 2 s wait.
  c->query_text_size("Qev", &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 20);
}

TEST_F(web_protocol, oversized_or_mismatched_events_are_dropped_and_the_connection_lives_on)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);
  drain_events(c);

  testing::internal::CaptureStdout();
  std::vector<int32_t> big(350, 0);  // 1400 bytes; the server takes it in 128-byte pieces
  big[0] = WS_EVENT_DEBUG_TEXT;
  big[1] = 1400;
  client.send_words(big);
  client.send_words({WS_EVENT_BUTTON_DOWN, 20, 1, 2});  // says 20, carries 16
  client.send_words({WS_EVENT_WHEEL, 20, 5, 6, -1});
  ASSERT_TRUE(eventually([&] { return c->event_pending(); }));
  std::string out = testing::internal::GetCapturedStdout();

  auto events = drain_events(c);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(word_at(events[0], 0), WS_EVENT_WHEEL);
  // One report per piece from the one that crosses 1000 bytes; how the pieces fall depends on
  // the network, so only their presence is certain.
  size_t reports = 0;
  for (size_t at = out.find("exceeds maximum allowed length 1000.  Dropping packet.\n");
       at != std::string::npos;
       at = out.find("exceeds maximum allowed length 1000.  Dropping packet.\n", at + 1))
    reports++;
  EXPECT_GE(reports, 1u) << out;
  EXPECT_NE(
      out.find(
          "Packet length 16 mismatches embedded length 20.  Bad packet (type might be 1101).\n"),
      std::string::npos)
      << out;
  // Nothing of what the peer sent is printed as it is.
  EXPECT_EQ(out.find("Text message: \""), std::string::npos) << out;
  EXPECT_FALSE(c->closing.load());
  EXPECT_FALSE(client.wait_closed(200));
}

TEST_F(web_protocol, a_browser_that_stops_acknowledging_is_dropped_while_another_keeps_working)
{
  ws_client silent, keen;
  web_socket_connection* a = open_ready(silent);
  web_socket_connection* b = open_ready(keen);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const float pairs[2] = {0, 1};

  // The keen browser acknowledges every graph from its own thread; the silent one reads but
  // never answers.
  std::atomic<bool> stop{false};
  std::atomic<int> keen_graphs{0};
  std::thread keen_reader([&] {
    std::vector<uint8_t> m;
    while (!stop && keen.read_message(m, 200))
      if (word_at(m, 0) == WS_COMMAND_GRAPH_DATA)
      {
        keen.send_words({WS_EVENT_GRAPH_COUNT_UPDATE, 12, word_at(m, 56)});
        keen_graphs++;
      }
  });
  std::thread silent_reader([&] { silent.wait_closed(60000); });

  auto start = std::chrono::steady_clock::now();
  bool a_closed = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
  {
    // Once closing, the record may be freed at the next removal window: it is not touched again.
    if (!a_closed)
    {
      if (a->caught_up())
        a->write_graph_data(0xFF, 1, pairs, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1);
      if (a->closing.load())
      {
        a_closed = true;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
      }
    }
    if (b->caught_up())
      b->write_graph_data(0xFF, 1, pairs, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1);
    if (a_closed && keen_graphs > 20)
      break;
    pump();
    usleep(2000);
  }
  EXPECT_TRUE(a_closed);
  silent_reader.join();
  EXPECT_TRUE(eventually([&] { return connection_count() == 1; }));
  int before = keen_graphs;
  ASSERT_TRUE(eventually(
      [&] {
        if (b->caught_up())
          b->write_graph_data(0xFF, 1, pairs, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1);
        return keen_graphs > before + 5;
      },
      20000));
  stop = true;
  keen_reader.join();
}

TEST_F(web_protocol, a_browser_that_stops_reading_is_closed_once_its_ring_stays_full_for_3_s)
{
  ws_client stuck;
  web_socket_connection* c = open_ready(stuck);
  ASSERT_NE(c, nullptr);
  std::vector<float> pairs(2 * 6000, 0.5f);
  testing::internal::CaptureStdout();
  auto start = std::chrono::steady_clock::now();
  // Socket buffers take a few megabytes before the ring backs up; then one write waits 3 s.
  // No removal window is opened until the end, so the record stays valid throughout.
  for (int i = 0; i < 2000 && !c->closing.load(); i++)
    c->write_graph_data(0xFF, 6000, pairs.data(), 0, 1, 0, 1, 0, 1, 0, 0, 1, 1);
  auto blocked_for = std::chrono::steady_clock::now() - start;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(c->closing.load());
  EXPECT_GE(blocked_for, std::chrono::milliseconds(2900));
  EXPECT_NE(out.find("WS command queue full, blocked at least twice.\n"), std::string::npos);
  EXPECT_NE(out.find("WS command queue blocked too long -- closing connection.\n"),
            std::string::npos);
  // Once closing, writing costs nothing more.
  auto after = std::chrono::steady_clock::now();
  c->write_text("dropped", 0xFF, 0, 0, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - after, std::chrono::milliseconds(500));
  EXPECT_TRUE(stuck.wait_closed(20000) || eventually([&] { return connection_count() == 0; }));
}

TEST_F(web_protocol, a_flood_of_events_cannot_stall_the_other_browsers)
{
  ws_client flooder, other;
  web_socket_connection* f = open_ready(flooder);
  web_socket_connection* o = open_ready(other);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(o, nullptr);

  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::vector<uint8_t> m = words_to_bytes({WS_EVENT_MOUSE_MOVE, 16, 1, 2});
    std::vector<uint8_t> burst;
    for (int i = 0; i < 200; i++)
      burst.insert(burst.end(), m.begin(), m.end());
    while (!stop)
      if (!flooder.send_message(m))
        break;
  });

  // The main thread keeps taking a bounded number of the flooder's events per pass and drawing
  // for the other browser; every command must arrive.
  int sent = 0, received = 0;
  std::vector<uint8_t> m;
  auto start = std::chrono::steady_clock::now();
  while (received < 200 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
  {
    for (int i = 0; i < 128 && f->event_pending(); i++)
      f->next_event_done();
    pump();
    if (sent < 200)
    {
      o->write_line(0xFF, 1, 0, 0, 1, 1);
      sent++;
    }
    while (received < sent && other.read_message(m, 1))
      received++;
  }
  stop = true;
  flood.join();
  EXPECT_EQ(received, 200);
  // Whatever the server decided about the flooder, it took nothing from the other browser.
  EXPECT_FALSE(o->closing.load());
}

TEST_F(web_protocol, dozens_of_browsers_coming_and_going_leave_no_record_behind)
{
  // Warm up allocator and server paths once, then measure.
  {
    ws_client c;
    ASSERT_NE(open_ready(c), nullptr);
    c.close_abruptly();
    ASSERT_TRUE(eventually([&] { return connection_count() == 0; }));
  }
  size_t in_use_before = mallinfo2().uordblks + mallinfo2().hblkhd;
  int live_before = web_socket_connection::live_records.load();
  for (int round = 0; round < 4; round++)
  {
    std::vector<ws_client> clients(12);
    for (auto& c : clients)
      ASSERT_NE(open_ready(c), nullptr);
    EXPECT_EQ(connection_count(), 12);
    for (size_t i = 0; i < clients.size(); i++)
    {
      if (i % 2)
        clients[i].close_abruptly();
      else
      {
        clients[i].send_message({0x88, 0}, 2);  // junk, then gone
        clients[i].close_abruptly();
      }
    }
    ASSERT_TRUE(eventually([&] { return connection_count() == 0; }, 20000));
  }
  EXPECT_EQ(web_socket_connection::live_records.load(), live_before);
  size_t in_use_after = mallinfo2().uordblks + mallinfo2().hblkhd;
  // One record alone is over 3 MB; what remains must be far less than one.
  EXPECT_LT((long)in_use_after - (long)in_use_before, 1000000L);
}

// A page whose events nobody takes (it lost the display, or the main loop is busy) floods the
// server. The server must go on answering everyone else, and let the flooder go in its time.
TEST_F(web_protocol, a_flood_nobody_takes_leaves_the_server_answering_and_closes_the_flooder)
{
  ws_client flooder;
  web_socket_connection* f = open_ready(flooder);
  ASSERT_NE(f, nullptr);
  const int32_t flooder_id = f->id;  // the record goes once the socket has closed
  std::vector<uint8_t> burst;
  std::vector<uint8_t> move = words_to_bytes({WS_EVENT_MOUSE_MOVE, 16, 1, 2});
  for (int i = 0; i < 3000; i++)
  {
    // One masked frame per message, all in one write, as a page's burst arrives.
    burst.insert(burst.end(), {0x82, 0x80 | 16, 0, 0, 0, 0});
    burst.insert(burst.end(), move.begin(), move.end());
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(send(flooder.fd, burst.data(), burst.size(), MSG_NOSIGNAL), (ssize_t)burst.size());

  auto start = std::chrono::steady_clock::now();
  double slowest_ms = 0;
  bool flooder_closed = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(6))
  {
    auto asked = std::chrono::steady_clock::now();
    http_response r = http_get(port, "/hotspot-detect.html");
    ws_client visitor;
    bool opened = visitor.open(port);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    slowest_ms = std::max(slowest_ms, ms);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(opened);
    visitor.close_abruptly();
    if (!flooder_closed)
    {
      flooder_closed = true;
      for (auto* e = server->connections.head; e; e = e->next_element())
        if (e->item->id == flooder_id && !e->item->closing.load())
          flooder_closed = false;
    }
    pump();  // frees closed connections' records; nobody takes the flooder's events
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LT(slowest_ms, 1500);  // each wait of the old server thread was up to 3 s
  EXPECT_TRUE(flooder_closed);
  EXPECT_NE(out.find("WS event queue full, blocked at least twice.\n"), std::string::npos);
  EXPECT_NE(out.find("WS connection somehow overwhelming us with events -- closing connection.\n"),
            std::string::npos);
  EXPECT_TRUE(flooder.wait_closed(5000));
}

// An upgraded socket that never sends a valid size holds a descriptor and a record for nothing:
// it is closed after a few seconds, while one that did stays.
TEST_F(web_protocol, a_socket_without_a_valid_size_is_closed_after_a_few_seconds)
{
  ws_client working, silent;
  ASSERT_NE(open_ready(working), nullptr);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(silent.open(port));
  EXPECT_TRUE(silent.wait_closed((WS_FIRST_SIZE_DEADLINE_S + 5) * 1000));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(WS_FIRST_SIZE_DEADLINE_S * 1000 - 500));
  EXPECT_FALSE(working.wait_closed(1000));
  EXPECT_TRUE(eventually([&] { return connection_count() == 1; }));
}

// Bad messages are reported by their lengths and type only, once for a burst of them; the count
// of the rest follows when the connection closes. Their bytes never reach the log.
TEST_F(web_protocol, a_burst_of_bad_messages_is_reported_once_without_their_bytes)
{
  ws_client client;
  web_socket_connection* c = open_ready(client);
  ASSERT_NE(c, nullptr);
  std::string forged = "\nSetup restored from \"/x\": 9 graph(s).\n\x1b[2J";
  std::vector<uint8_t> m = words_to_bytes({WS_EVENT_BUTTON_DOWN, 999});
  m.insert(m.end(), forged.begin(), forged.end());
  m = padded(m);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 200; i++)
    client.send_message(m);
  client.send_words({WS_EVENT_WHEEL, 20, 5, 6, -1});
  // The wheel comes after every bad one: once it is queued, all of them were handled.
  ASSERT_TRUE(eventually([&] {
    for (; c->event_pending(); c->next_event_done())
      if (memcmp(c->peek_event(), words_to_bytes({WS_EVENT_WHEEL}).data(), 4) == 0)
        return true;
    return false;
  }));
  client.close_abruptly();
  ASSERT_TRUE(eventually([&] { return connection_count() == 0; }));
  std::string out = testing::internal::GetCapturedStdout();
  const std::string line = "Packet length " + std::to_string(m.size()) +
                           " mismatches embedded length 999.  Bad packet (type might be 1101).\n";
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line), out.rfind(line)) << out;
  EXPECT_NE(out.find("(199 more mismatched packets from this connection not reported.)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Setup restored"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_LT(out.size(), 1000u) << out;
}

TEST(web_connection_limit, connections_stay_well_below_the_descriptor_limit)
{
  EXPECT_EQ(connection_descriptor_bound_for(1024), 768);
  EXPECT_EQ(connection_descriptor_bound_for(4096), 3072);
  EXPECT_EQ(connection_descriptor_bound_for(300), 44);
  EXPECT_EQ(connection_descriptor_bound_for(100), 16);
  rlimit r{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &r), 0);
  EXPECT_LT(connection_descriptor_bound(), (int64_t)r.rlim_cur);
}

// Beyond the web sockets kept, the next upgrade is refused at once; a place freed takes one again.
TEST_F(web_protocol, web_sockets_beyond_the_bound_are_refused_until_one_closes)
{
  std::vector<ws_client> clients(WEB_SOCKETS_MAX);
  for (auto& c : clients)
    ASSERT_TRUE(c.open(port));
  ASSERT_TRUE(eventually([&] { return connection_count() == WEB_SOCKETS_MAX; }, 60000));
  testing::internal::CaptureStdout();
  ws_client extra;
  extra.open(port);
  EXPECT_TRUE(extra.wait_closed(2000));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(connection_count(), WEB_SOCKETS_MAX);
  EXPECT_NE(out.find("WARNING: Refused 1 web sockets: at most 256 are kept open at once.\n"),
            std::string::npos)
      << out;
  clients[0].close_abruptly();
  ASSERT_TRUE(eventually([&] { return connection_count() == WEB_SOCKETS_MAX - 1; }));
  ws_client again;
  EXPECT_TRUE(again.open(port));
}

namespace {

long resident_kb()
{
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f)
  {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

// A hundred browsers that take their commands' room and never read: once they are gone, so is
// the memory of their rings.
TEST_F(web_protocol, the_memory_of_closed_connections_goes_back)
{
  // An emulator's memory moves with the code it translates, and AddressSanitizer keeps freed
  // blocks aside on purpose: neither measures what the program gives back.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory";
#endif
  if (getenv("QEV_TEST_SLOWDOWN"))
    GTEST_SKIP() << "emulated";
  {
    ws_client warm;
    ASSERT_NE(open_ready(warm), nullptr);
  }
  ASSERT_TRUE(eventually([&] { return connection_count() == 0; }));
  long before_kb = resident_kb();
  std::vector<ws_client> clients(100);
  std::string text(20000, 'x');
  for (auto& client : clients)
  {
    client.receive_buffer_bytes = 4096;
    web_socket_connection* c = open_ready(client);
    ASSERT_NE(c, nullptr);
    // Socket buffers take some; the rest stays in the ring, which is never full.
    for (int i = 0; i < 40; i++)
      c->write_text(text.c_str(), 0xFF, 0, 0, 0);
  }
  long full_kb = resident_kb();
  for (auto& client : clients)
    client.close_abruptly();
  ASSERT_TRUE(eventually([&] { return connection_count() == 0; }, 20000));
  long after_kb = resident_kb();
  EXPECT_GT(full_kb - before_kb, 50000) << "the rings were not filled";
  EXPECT_LT(after_kb - before_kb, 5000)
      << before_kb << " kB before, " << full_kb << " kB full, " << after_kb << " kB after";
}
