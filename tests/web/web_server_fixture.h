#pragma once
// A web server of its own on a free port, with the main thread's part (opening the removal
// window) done by the test through pump().

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/web/net_client.h"
#include "web/web_interface.h"

class web_server_fixture : public ::testing::Test
{
 protected:
  int port = 0;
  web_interface* server = nullptr;

  void SetUp() override
  {
    port = free_tcp_port();
    server = new web_interface(port);
    int fd = connect_local(port);
    ASSERT_GE(fd, 0) << "server did not start listening";
    close(fd);
  }

  void TearDown() override
  {
    delete server;
    web_interface::documents_directory = "/opt/Qev/Documents/";
  }

  // What the web display does once per frame: closed connections leave the list.
  void pump() { server->remove_closed_connections(nullptr); }

  int connection_count()
  {
    int n = 0;
    for (auto* e = server->connections.head; e; e = e->next_element())
      n++;
    return n;
  }

  // Polls cond (pumping the removal window) for up to timeout_ms.
  bool eventually(const std::function<bool()>& cond, int timeout_ms = 10000)
  {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline)
    {
      pump();
      if (cond())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
  }

  web_socket_connection* newest()
  {
    return server->connections.tail ? server->connections.tail->item : nullptr;
  }
};
