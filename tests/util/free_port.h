#pragma once

// A TCP port for a QevApp a test starts. Ports are taken below the kernel's range for outgoing
// connections (32768 and up here), so a test's own client sockets, or the thousands another test
// leaves in TIME_WAIT, can never hold it by the time the program binds; the probe binds the
// wildcard address as the web server does, and a random start keeps parallel tests apart.

#include <netinet/in.h>
#include <cstdlib>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

// Whether the wildcard address binds on port: IPv6 (dual-stack, as the web server binds) where the
// machine has it, else IPv4.
inline bool port_binds(int port)
{
  int s = socket(AF_INET6, SOCK_STREAM, 0);
  bool bound;
  if (s >= 0)
  {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons((uint16_t)port);
    bound = bind(s, (sockaddr*)&a, sizeof a) == 0;
  }
  else
  {
    s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    bound = s >= 0 && bind(s, (sockaddr*)&a, sizeof a) == 0;
  }
  if (s >= 0)
    close(s);
  return bound;
}

inline int free_tcp_port()
{
  const int first = 20000, count = 12000;
  std::random_device seed;
  int start = (int)(seed() % count);
  for (int i = 0; i < count; i++)
  {
    int port = first + (start + i) % count;
    if (port_binds(port))
      return port;
  }
  abort();
}
