/*
 * Checks the export of a graph's curves as CSV: which request paths name a graph, what text a
 * table turns into, and how a request crosses from the server to the main thread and back. In the
 * server tests the test body polls next_export_request for a slot, passes a table or null to
 * answer_export_request, then wakes the server with lws_cancel_service. A table passed on this way
 * is no longer the test's to delete, while the plain export_csv tests delete theirs.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>

#include "tests/web/web_server_fixture.h"
#include "web/graph_export.h"

namespace {

// Two curves of three points, x in steps of 0.075 from 0.
export_table* small_table()
{
  auto* t = new export_table;
  t->rows = 3;
  t->columns = 2;
  t->x_start = 0;
  t->x_step = 0.075;
  snprintf(t->x_label, sizeof t->x_label, "MHz");
  snprintf(t->labels[0], sizeof t->labels[0], "ADC A");
  // The quotes and the comma force the CSV writer to quote this label and double its quotes.
  snprintf(t->labels[1], sizeof t->labels[1], "say \"B\", twice");
  // Values lie curve by curve, not row by row: row 1 of curve 1 is at 1 * 3 + 1 = 4, which is 7.
  t->values = new float[6]{-1.5f, -90.25f, -3, 0.125f, 7, -100};
  return t;
}

// A client that waits for its export needs a thread of its own, since the test body is what
// answers it.
class web_export : public web_server_fixture
{
 protected:
  // Plays the main thread: answers the next request (expecting Graph `number`) with `table`.
  bool answer_next(int number, export_table* table)
  {
    int asked = -1, slot = -1;
    if (!eventually([&] { return (slot = next_export_request(&asked)) >= 0; }))
    {
      // Without a slot nobody takes the table over, so it is freed here; null is fine too.
      delete table;
      return false;
    }
    // A wrong number is reported but still answered, so that the waiting client gets its reply.
    EXPECT_EQ(asked, number);
    answer_export_request(slot, table);
    // The answer is stored from outside the server's loop, which may be asleep in its poll and has
    // to be woken to send it.
    lws_cancel_service(server->context);
    return true;
  }
};

}  // namespace

TEST(export_path, only_plain_graph_numbers_name_a_graph)
{
  struct
  {
    const char* request;
    bool under_export;
    int number;
  } cases[] = {
      {"export/graph/0.csv", true, 0},
      {"export/graph/12.csv", true, 12},
      {"export/graph/9999.csv", true, 9999},
      {"export/graph/10000.csv", true, -1},
      {"export/graph/01.csv", true, -1},
      {"export/graph/-1.csv", true, -1},
      {"export/graph/+1.csv", true, -1},
      {"export/graph/.csv", true, -1},
      {"export/graph/1.csv/", true, -1},
      {"export/graph/1.csvx", true, -1},
      {"export/graph/1", true, -1},
      {"export/graph/../1.csv", true, -1},
      {"export/", true, -1},
      {"export/index.html", true, -1},
      {"exports/graph/1.csv", false, -1},
      {"index.html", false, -1},
      {"", false, -1},
  };
  for (const auto& c : cases)
  {
    // Starts at a value no case expects, so the check below shows that -1 is written even when the
    // path is not under export/.
    int number = 7;
    EXPECT_EQ(parse_export_path(c.request, &number), c.under_export) << c.request;
    EXPECT_EQ(number, c.number) << c.request;
  }
}

TEST(export_csv, header_of_labels_then_a_row_per_point)
{
  export_table* t = small_table();
  EXPECT_EQ(export_csv(*t),
            "MHz,ADC A,\"say \"\"B\"\", twice\"\r\n"
            "0,-1.5,0.125\r\n"
            "0.075,-90.25,7\r\n"
            "0.15,-3,-100\r\n");
  t->y_scale = 2;  // the curves' values as the graph shows them
  // Skips the header row and compares 12 characters: -1.5 * 2 = -3 and 0.125 * 2 = 0.25, then the
  // start of the next row.
  EXPECT_EQ(export_csv(*t).substr(export_csv(*t).find("\r\n") + 2, 12), "0,-3,0.25\r\n0");
  delete t;
}

// Markers follow the points after an empty row; those after marker 1 carry their difference.
TEST(export_csv, markers_end_it_in_a_section_of_their_own)
{
  export_table* t = small_table();
  snprintf(t->y_label, sizeof t->y_label, "dBFS");
  t->marker_count = 2;
  t->markers[0] = {1, 1, 0.075, 7};
  // Differences are taken from marker 1: 0.15 - 0.075 = 0.075 and -3 - 7 = -10.
  t->markers[1] = {3, 0, 0.15, -3};
  std::string csv = export_csv(*t);
  EXPECT_EQ(csv.substr(csv.find("\r\n\r\n")),
            "\r\n\r\nMarker,Curve,MHz,dBFS,Delta x,Delta y\r\n"
            "1,\"say \"\"B\"\", twice\",0.075,7,,\r\n"
            "3,ADC A,0.15,-3,0.075,-10\r\n");
  delete t;
}

TEST_F(web_export, the_main_thread_answer_goes_out_as_a_csv_download)
{
  auto reply =
      std::async(std::launch::async, [this] { return http_get(port, "/export/graph/2.csv"); });
  export_table* t = small_table();
  // Made before the table is handed over, as it may not be read afterwards.
  std::string expected = export_csv(*t);
  ASSERT_TRUE(answer_next(2, t));
  http_response r = reply.get();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.at("content-type"), "text/csv");
  EXPECT_EQ(r.headers.at("content-disposition"), "attachment; filename=\"graph_2.csv\"");
  EXPECT_EQ(r.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(r.body, expected);
}

TEST_F(web_export, a_graph_that_is_not_shown_and_a_path_that_names_none_are_404)
{
  auto reply =
      std::async(std::launch::async, [this] { return http_get(port, "/export/graph/5.csv"); });
  ASSERT_TRUE(answer_next(5, nullptr));
  http_response r = reply.get();
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body.rfind("Not found", 0), 0u) << r.body;

  for (const char* path : {"/export/graph/05.csv", "/export/anything", "/export/"})
  {
    http_response bad = http_get(port, path);
    EXPECT_EQ(bad.status, 404) << path;
    EXPECT_EQ(bad.body.find("<html"), std::string::npos) << path;
  }
  int number;
  // The replies above have already arrived, so a slot taken for one of them would show up here.
  EXPECT_EQ(next_export_request(&number), -1)
      << "a path naming no graph asks the main thread nothing";
}

TEST_F(web_export, a_browser_gone_before_the_answer_leaves_no_slot_behind)
{
  // Twice the number of slots: if each round lost one, they would run out halfway and the wait for
  // a slot would fail.
  for (int round = 0; round < 2 * EXPORT_SLOTS; round++)
  {
    int fd = connect_local(port);
    ASSERT_GE(fd, 0);
    const char* request = "GET /export/graph/3.csv HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_EQ(write(fd, request, strlen(request)), (ssize_t)strlen(request));
    int number = -1, slot = -1;
    ASSERT_TRUE(eventually([&] { return (slot = next_export_request(&number)) >= 0; }));
    close(fd);  // gone while the main thread copies the graph
    // Gives the server 20 ms to notice the closed connection, so that the answer comes for a
    // client already gone.
    usleep(20000);
    answer_export_request(slot, small_table());
    lws_cancel_service(server->context);
  }
  // Every slot is free again: a request still finds one and is answered.
  auto reply =
      std::async(std::launch::async, [this] { return http_get(port, "/export/graph/4.csv"); });
  ASSERT_TRUE(answer_next(4, small_table()));
  EXPECT_EQ(reply.get().status, 200);
}
