/*
 * Talks to a server on the loopback address through plain sockets, both as an HTTP/1.1 client and
 * as a web socket client that builds and parses its own frames. Both start from the same retrying
 * connect; an HTTP request then reads until the peer closes, while a web socket keeps its
 * descriptor for later sends and reads. The web socket has to be opened first, and reading takes
 * exactly the bytes of one frame at a time, so that the next read starts on a frame header.
 * Failures come back as return values, and waits for incoming data are bounded by poll.
 */
#include "tests/web/net_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

int connect_local(int port, int timeout_ms, int receive_buffer_bytes)
{
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The deadline is checked after an attempt, so even a time-out of 0 tries once.
  while (true)
  {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // This has to come before connect: TCP settles the window scale in the handshake, so a later
    // change would not limit the peer in the same way.
    if (receive_buffer_bytes)
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof receive_buffer_bytes);
    if (connect(s, (sockaddr*)&a, sizeof a) == 0)
    {
      int one = 1;
      // Small frames go out at once instead of waiting for earlier data to be acknowledged.
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return s;
    }
    // A socket whose connect failed is not reused; the next attempt, 20 ms later, makes a new one.
    close(s);
    if (std::chrono::steady_clock::now() > deadline)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Loops because send may take only part of the data; false means that an unknown part of it may
// already have gone out.
static bool send_all(int fd, const void* data, size_t n)
{
  const char* p = (const char*)data;
  while (n > 0)
  {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end
    // the whole test process.
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0)
      return false;
    p += k;
    n -= k;
  }
  return true;
}

static std::string lower(std::string s)
{
  for (char& c : s)
    c = (char)tolower((unsigned char)c);
  return s;
}

http_response http_get(int port, const std::string& path)
{
  return http_get(port, path, "Host: localhost\r\n");
}

http_response http_get(int port, const std::string& path, const std::string& headers)
{
  http_response r;
  int fd = connect_local(port);
  if (fd < 0)
    return r;
  std::string request = "GET " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
  send_all(fd, request.data(), request.size());
  std::string all;
  char buffer[4096];
  while (true)
  {
    pollfd p{fd, POLLIN, 0};
    // The 10 s apply to each wait, not to the whole answer. The loop normally ends when the server
    // closes, as "Connection: close" asks it to.
    if (poll(&p, 1, 10000) <= 0)
      break;
    ssize_t k = recv(fd, buffer, sizeof buffer, 0);
    if (k <= 0)
      break;
    all.append(buffer, k);
  }
  close(fd);
  // Without the blank line that ends the head the answer counts as none: ok stays false and status
  // 0, even if some bytes came.
  size_t end = all.find("\r\n\r\n");
  if (end == std::string::npos)
    return r;
  std::string head = all.substr(0, end);
  r.body = all.substr(end + 4);
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  // In "HTTP/1.1 200 OK" the code starts at offset 9, and atoi stops at the space after 200.
  if (status_line.size() > 12)
    r.status = atoi(status_line.c_str() + 9);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size())
  {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos)
      next = head.size();
    std::string line = head.substr(pos, next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos)
    {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value[0] == ' ')
        value.erase(0, 1);
      r.headers[lower(line.substr(0, colon))] = value;
    }
    pos = next + 2;
  }
  // ok means that a complete head came, whatever its status: a 403 has ok set too.
  r.ok = true;
  return r;
}

ws_client::~ws_client()
{
  if (fd >= 0)
    close(fd);
}

bool ws_client::open(int port, const char* protocol)
{
  return open_status(port, protocol, "Host: localhost\r\n") == 101;
}

// On a refusal or a missing answer fd stays open until close_abruptly or the destructor closes it.
int ws_client::open_status(int port, const char* protocol, const std::string& headers)
{
  fd = connect_local(port, 10000, receive_buffer_bytes);
  if (fd < 0)
    return 0;
  std::string request =
      "GET / HTTP/1.1\r\n" + headers +
      "Upgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Protocol: " +
      std::string(protocol) + "\r\n\r\n";
  if (!send_all(fd, request.data(), request.size()))
    return 0;
  std::string head;
  char c;
  // The head is read byte by byte because the server may send its first frame right behind it; a
  // larger read would swallow the start of that frame and read_message would begin in the middle.
  while (head.find("\r\n\r\n") == std::string::npos)
  {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0 || recv(fd, &c, 1, 0) != 1)
      return 0;
    head += c;
  }
  // A refusal may come as HTTP/1.0.
  return head.compare(0, 7, "HTTP/1.") == 0 && head.size() > 9 ? atoi(head.c_str() + 9) : 0;
}

void ws_client::close_abruptly()
{
  if (fd >= 0)
    close(fd);
  // Keeps the destructor from closing the same number again, which by then may belong to another
  // descriptor.
  fd = -1;
}

// A message of 300 bytes with frame_bytes 128 goes out as frames of 128, 128 and 44 bytes, whose
// first bytes are 0x02, 0x00 and 0x80. frame_bytes must be above 0, or offset would never advance.
bool ws_client::send_message(const std::vector<uint8_t>& message, size_t frame_bytes)
{
  size_t offset = 0;
  bool first = true;
  // The test comes last so that an empty message still sends one frame, with the final bit set and
  // no payload.
  do
  {
    size_t n = std::min(frame_bytes, message.size() - offset);
    bool fin = offset + n == message.size();
    std::vector<uint8_t> frame;
    // The top bit marks the last frame; opcode 2 (binary) belongs to the first one and 0 to its
    // continuations.
    frame.push_back((fin ? 0x80 : 0) | (first ? 2 : 0));
    // Lengths up to 125 fit in the second byte; 126 announces two length bytes and 127 eight, high
    // byte first. So 300 is sent as 126, 0x01, 0x2C. The 0x80 says that the payload is masked,
    // which the protocol demands of a client.
    if (n < 126)
      frame.push_back(0x80 | (uint8_t)n);
    else if (n < 65536)
    {
      frame.push_back(0x80 | 126);
      frame.push_back((uint8_t)(n >> 8));
      frame.push_back((uint8_t)n);
    }
    else
    {
      frame.push_back(0x80 | 127);
      for (int i = 7; i >= 0; i--)
        frame.push_back((uint8_t)(n >> (8 * i)));
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.insert(frame.end(), mask, mask + 4);
    for (size_t i = 0; i < n; i++)
      frame.push_back(message[offset + i] ^ mask[i % 4]);
    if (!send_all(fd, frame.data(), frame.size()))
      return false;
    offset += n;
    first = false;
  } while (offset < message.size());
  return true;
}

bool ws_client::send_words(const std::vector<int32_t>& words)
{
  return send_message(words_to_bytes(words));
}

// The time-out starts again with each piece that arrives, so a slow sender can stretch the call
// beyond timeout_ms.
bool ws_client::read_exact(uint8_t* out, size_t n, int timeout_ms)
{
  size_t got = 0;
  while (got < n)
  {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
      return false;
    ssize_t k = recv(fd, out + got, n - got, 0);
    if (k <= 0)
      return false;
    got += k;
  }
  return true;
}

bool ws_client::read_message(std::vector<uint8_t>& message, int timeout_ms)
{
  message.clear();
  while (true)
  {
    uint8_t h[2];
    if (!read_exact(h, 2, timeout_ms))
      return false;
    uint64_t n = h[1] & 0x7F;
    if (n == 126)
    {
      uint8_t e[2];
      if (!read_exact(e, 2, timeout_ms))
        return false;
      n = (e[0] << 8) | e[1];
    }
    else if (n == 127)
    {
      uint8_t e[8];
      if (!read_exact(e, 8, timeout_ms))
        return false;
      n = 0;
      for (int i = 0; i < 8; i++)
        n = (n << 8) | e[i];
    }
    // The payload is read before the opcode is looked at, so that a skipped ping or pong leaves
    // the stream at the next frame header.
    std::vector<uint8_t> payload(n);
    if (n && !read_exact(payload.data(), n, timeout_ms))
      return false;
    int opcode = h[0] & 0x0F;
    if (opcode == 8)
      return false;
    // Control frames may come between the frames of one message; they add nothing to it, and a
    // ping gets no pong.
    if (opcode == 9 || opcode == 10)
      continue;
    message.insert(message.end(), payload.begin(), payload.end());
    if (h[0] & 0x80)
      return true;
  }
}

bool ws_client::wait_closed(int timeout_ms)
{
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t buffer[65536];
  while (std::chrono::steady_clock::now() < deadline)
  {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the deadline be checked while the line is quiet; the call
    // can overrun it by about one slice.
    if (poll(&p, 1, 100) <= 0)
      continue;
    ssize_t k = recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative result an error such as a reset; both count as closed.
    if (k <= 0)
      return true;
  }
  return false;
}

std::vector<uint8_t> words_to_bytes(const std::vector<int32_t>& words)
{
  std::vector<uint8_t> bytes(4 * words.size());
  memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// Copies instead of casting because offset need not be aligned. A word that does not fit wholly
// gives 0: with 12 bytes, offset 8 is read but offset 9 is not, so a 0 alone does not prove that
// the field was there.
int32_t word_at(const std::vector<uint8_t>& m, int offset)
{
  int32_t v = 0;
  if (offset + 4 <= (int)m.size())
    memcpy(&v, m.data() + offset, 4);
  return v;
}

float float_at(const std::vector<uint8_t>& m, int offset)
{
  float v = 0;
  if (offset + 4 <= (int)m.size())
    memcpy(&v, m.data() + offset, 4);
  return v;
}
