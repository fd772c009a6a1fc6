#pragma once
// A plain HTTP and web socket client for the tests, so that what goes over the wire is what the
// test says and nothing more.

#include "tests/util/free_port.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Connects to 127.0.0.1:port, retrying for up to timeout_ms; -1 on failure. A receive buffer
// size other than 0 is set before connecting (a small one makes a slow reader).
int connect_local(int port, int timeout_ms = 10000, int receive_buffer_bytes = 0);

struct http_response
{
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool ok = false;
};

http_response http_get(int port, const std::string& path);
// With these header lines (each ending in "\r\n") instead of "Host: localhost".
http_response http_get(int port, const std::string& path, const std::string& headers);

class ws_client
{
 public:
  int fd = -1;
  std::string leftover;
  int receive_buffer_bytes = 0;  // see connect_local

  ~ws_client();
  bool open(int port, const char* protocol = "lws-qev");
  // The status of the answer to an upgrade with these header lines (each ending in "\r\n")
  // instead of "Host: localhost"; 101 when open, 0 when there was no answer.
  int open_status(int port, const char* protocol, const std::string& headers);
  void close_abruptly();

  // Sends one binary message, split into frames of at most frame_bytes.
  bool send_message(const std::vector<uint8_t>& message, size_t frame_bytes = 1 << 20);
  bool send_words(const std::vector<int32_t>& words);

  // Reads one whole binary message; false on time-out or when the server closed.
  bool read_message(std::vector<uint8_t>& message, int timeout_ms = 5000);
  // True when the server closes the connection within timeout_ms (messages are skipped).
  bool wait_closed(int timeout_ms);

 private:
  bool read_exact(uint8_t* out, size_t n, int timeout_ms);
};

std::vector<uint8_t> words_to_bytes(const std::vector<int32_t>& words);
int32_t word_at(const std::vector<uint8_t>& m, int offset);
float float_at(const std::vector<uint8_t>& m, int offset);
