// Requests from other sites: a foreign Origin cannot open the drawing socket, a foreign Host
// (DNS rebinding) gets no answer but 403.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/web/web_server_fixture.h"
#include "web/site_check.h"

namespace {

// The buffer starts zeroed and its last byte is never offered to gethostname, so the name is
// terminated even if it was cut short.
std::string own_name()
{
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// Port, letter case and a final dot make no difference to a match, but the name must match as a
// whole: "bench-7.lab.example" is on the list, yet its parent "lab.example" is refused. An empty
// host passes, while ":80", a port without a name, does not.
TEST(site_check, hosts_the_instrument_answers)
{
  // Two spaces between the names check that the list is split on runs of blanks.
  web_extra_host_names = "bench-7.lab.example  scope";
  struct
  {
    // A std::string, since own_name() returns a temporary that a plain pointer would outlive.
    std::string host;
    bool allowed;
  } cases[] = {
      {"", true},  // no Host: not a browser
      {"192.168.1.20", true},
      {"192.168.1.20:8080", true},
      {"[fe80::1]:80", true},
      {"[::1]", true},
      {"localhost:8080", true},
      {"LocalHost", true},
      {own_name(), true},
      {own_name() + ".local:80", true},
      {"bench-7.lab.example:80", true},
      {"SCOPE", true},
      {"bench-7.lab.example.", true},
      {"attacker.example", false},
      {"attacker.example:8080", false},
      {"scope.attacker.example", false},
      {"lab.example", false},
      {"localhost.attacker.example", false},
      {"[fe80::1", false},
      {":80", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_allowed(c.host.c_str()), c.allowed) << c.host;
  // The setting is global, so it is emptied for the tests that follow. The check after it shows
  // that a name allowed a moment ago is refused once it has left the list.
  web_extra_host_names = "";
  EXPECT_FALSE(host_allowed("scope"));
}

TEST(site_check, origins_of_the_instruments_own_pages)
{
  struct
  {
    const char* origin;
    const char* host;
    bool allowed;
  } cases[] = {
      {"", "192.168.1.20", true},  // no Origin: a script, not a page
      {"http://192.168.1.20", "192.168.1.20", true},
      {"http://192.168.1.20:80", "192.168.1.20", true},
      {"http://192.168.1.20", "192.168.1.20:80", true},
      {"https://192.168.1.20", "192.168.1.20:443", true},
      {"http://LOCALHOST:8080", "localhost:8080", true},
      {"http://attacker.example", "192.168.1.20", false},
      {"http://127.0.0.1:9000", "127.0.0.1:8080", false},  // another port is another site
      {"http://192.168.1.20:8080", "192.168.1.20", false},
      {"null", "192.168.1.20", false},
      {"file://", "192.168.1.20", false},
      {"http://attacker.example", "attacker.example", false},  // rebinding with its own Origin
      {"http://192.168.1.20", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(origin_allowed(c.origin, c.host), c.allowed) << c.origin << " for " << c.host;
}

class site_check_server : public web_server_fixture
{};

// Runs the same rules through a real upgrade request, where the result is the status line that the
// server sends.
TEST_F(site_check_server, a_socket_from_another_site_is_refused_with_403)
{
  // Host and Origin are built from the same text, so each refused row differs from the accepted
  // ones only in the part under test, such as the port in port + 1.
  std::string here = "127.0.0.1:" + std::to_string(port);
  struct
  {
    std::string headers;
    int status;
  } cases[] = {
      {"Host: " + here + "\r\nOrigin: http://" + here + "\r\n", 101},
      {"Host: " + here + "\r\n", 101},
      {"Host: " + here + "\r\nOrigin: http://attacker.example\r\n", 403},
      {"Host: " + here + "\r\nOrigin: http://127.0.0.1:" + std::to_string(port + 1) + "\r\n", 403},
      {"Host: attacker.example:" + std::to_string(port) +
           "\r\nOrigin: http://attacker.example:" + std::to_string(port) + "\r\n",
       403},
  };
  for (const auto& c : cases)
  {
    // A new client for each row; its destructor closes the socket at the end of the pass, which
    // lets the connection count fall back to 0 below.
    ws_client client;
    EXPECT_EQ(client.open_status(port, "lws-qev", c.headers), c.status) << c.headers;
  }
  // Only the two sockets of the instrument's own page and of a script were opened.
  EXPECT_TRUE(eventually([&] { return connection_count() == 0; }));
}

// Both requests ask for the same path and differ only in Host, so the 200 of the second shows that
// the 403 comes from the name.
TEST_F(site_check_server, a_request_with_a_foreign_host_is_refused_with_403)
{
  http_response foreign = http_get(port, "/index.html", "Host: attacker.example\r\n");
  // Without an answer status would be 0; this tells a silent server from a refusal.
  ASSERT_TRUE(foreign.ok);
  EXPECT_EQ(foreign.status, 403);
  // The refusal must not carry the page itself along with its status.
  EXPECT_EQ(foreign.body.find("<script"), std::string::npos);
  http_response own =
      http_get(port, "/index.html", "Host: 127.0.0.1:" + std::to_string(port) + "\r\n");
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(own.status, 200);
}

}  // namespace

namespace {

// Whether a TCP connection to address:port is accepted.
bool reachable(const char* address, int port)
{
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, address, &a.sin_addr);
  // One attempt without retries, so a server that is still starting looks unreachable; callers
  // wait with connect_local first.
  bool ok = connect(fd, (sockaddr*)&a, sizeof a) == 0;
  close(fd);
  return ok;
}

TEST(listen_address, a_server_on_127_0_0_1_is_not_reachable_on_127_0_0_2)
{
  int port = free_tcp_port();
  // Set before the server is constructed and emptied only after it is deleted.
  web_listen_address = "127.0.0.1";
  auto* server = new web_interface(port);
  int fd = connect_local(port);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(reachable("127.0.0.1", port));
  EXPECT_FALSE(reachable("127.0.0.2", port));
  delete server;
  web_listen_address = "";

  // Without the setting every address is served, as before.
  port = free_tcp_port();
  server = new web_interface(port);
  fd = connect_local(port);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(reachable("127.0.0.2", port));
  delete server;
}

}  // namespace
