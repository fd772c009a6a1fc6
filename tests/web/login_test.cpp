// The control password on the web: the login form, a wrong password answered late (the server
// thread meanwhile serving others) and logged, a right one giving a session cookie with which a
// browser may take control; without it a browser only watches.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/web/web_server_fixture.h"
#include "util/password_hash.h"
#include "web/access_control.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t)
{
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// The whole answer to a raw request (the server closes or the time runs out).
std::string http_exchange(int port, const std::string& request, int timeout_ms = 10000)
{
  int fd = connect_local(port);
  if (fd < 0)
    return "";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string all;
  char buffer[4096];
  auto start = clock_type::now();
  while (ms_since(start) < timeout_ms)
  {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    ssize_t k = recv(fd, buffer, sizeof buffer, 0);
    if (k <= 0)
      break;
    all.append(buffer, (size_t)k);
    if (all.find("</html>") != std::string::npos ||
        (all.find("\r\n\r\n") != std::string::npos && all.find(" 303 ") != std::string::npos))
      break;
  }
  close(fd);
  return all;
}

std::string post_login(int port, const std::string& form)
{
  return http_exchange(port,
                       "POST /login HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(form.size()) + "\r\n\r\n" + form);
}

class login : public web_server_fixture
{
 protected:
  void SetUp() override
  {
    web_control_password_hash = make_password_hash("bench 7 & co");
    web_server_fixture::SetUp();
  }
  void TearDown() override
  {
    web_server_fixture::TearDown();
    web_control_password_hash = "";
    web_watch_needs_password = false;
  }
};

TEST_F(login, a_wrong_password_is_answered_late_and_logged_and_the_right_one_gives_a_session)
{
  std::string form = http_exchange(port, "GET /login HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_NE(form.find("HTTP/1.1 200"), std::string::npos) << form;
  EXPECT_NE(form.find("type=\"password\" name=\"password\""), std::string::npos);

  testing::internal::CaptureStdout();
  auto asked = clock_type::now();
  std::string wrong;
  std::thread guess([&] { wrong = post_login(port, "password=bench+7"); });
  // Meanwhile the server answers others at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto other = clock_type::now();
  http_response page = http_get(port, "/");
  double other_ms = ms_since(other);
  guess.join();
  double wrong_ms = ms_since(asked);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(page.status, 200);
  EXPECT_LT(other_ms, 500);
  EXPECT_NE(wrong.find("HTTP/1.1 403"), std::string::npos) << wrong;
  EXPECT_EQ(wrong.find("set-cookie"), std::string::npos);
  EXPECT_GE(wrong_ms, 950);
  EXPECT_NE(log.find("Control password refused from 127.0.0.1 (1 in a row); answered after 1000 "
                     "ms.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("bench"), std::string::npos) << "the password is never logged";

  // The right one, once the delay has run out: a session cookie for this browser session only.
  std::string right = post_login(port, "password=bench+7+%26+co");
  EXPECT_NE(right.find("HTTP/1.1 303"), std::string::npos) << right;
  size_t at = right.find("set-cookie: qev_session=");
  ASSERT_NE(at, std::string::npos) << right;
  std::string cookie = right.substr(at + 12, right.find("\r\n", at) - at - 12);
  EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict; Path=/"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Expires"), std::string::npos);
  EXPECT_EQ(cookie.find("Max-Age"), std::string::npos);
  std::string token = cookie.substr(0, cookie.find(';'));

  // With it a browser may take control; without it, or with a made-up one, it only watches.
  struct
  {
    std::string headers;
    bool may_control;
  } cases[] = {
      {"Host: localhost\r\nCookie: " + token + "\r\n", true},
      {"Host: localhost\r\n", false},
      {"Host: localhost\r\nCookie: qev_session=00112233445566778899aabbccddeeff\r\n", false},
  };
  for (const auto& c : cases)
  {
    ws_client client;
    ASSERT_EQ(client.open_status(port, "lws-qev", c.headers), 101);
    ASSERT_TRUE(eventually([&] { return connection_count() == 1; }));
    EXPECT_EQ(newest()->may_control, c.may_control) << c.headers;
    client.close_abruptly();
    ASSERT_TRUE(eventually([&] { return connection_count() == 0; }));
  }
}

TEST_F(login, where_watching_needs_the_password_the_page_and_the_socket_wait_for_the_login)
{
  web_watch_needs_password = true;
  http_response page = http_get(port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Log in to see the instrument."), std::string::npos) << page.body;
  ws_client client;
  EXPECT_EQ(client.open_status(port, "lws-qev", "Host: localhost\r\n"), 403);
}

}  // namespace
