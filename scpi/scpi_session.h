#pragma once
// One client's state: the parser's path, its status model, the message being run (one whose
// handler is pending waits there) and the output its queries made. The server keeps one per
// connection; tests and in-process callers use one directly:
//   scpi_session session(table, &my_context);
//   session.execute("FREQ:STAR 1 GHZ;STAR?");
//   std::string reply = session.read();   // "1000000000\n"
// All of it runs on one thread (the main thread under the server).

#include <cstddef>
#include <string>

#include "scpi/scpi_call.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_status.h"
#include "scpi/scpi_table.h"

constexpr size_t SCPI_INPUT_MAX = 65536;     // longest message, terminator not counted
constexpr size_t SCPI_REPLY_MAX = 8u << 20;  // longest reply of one message

class scpi_path_node
{
 public:
  const char* long_form;  // the pattern node's
  int suffix;
};

class scpi_session
{
 public:
  scpi_table* table;
  void* context;
  int client;
  scpi_status status;

  // The path: the nodes above the last header's leaf, optional ones included.
  scpi_path_node path[SCPI_MAX_NODES];
  int path_count;

  // The message being run, a copy; position is where its next unit starts.
  char* message;
  size_t message_length;
  scpi_parser parser;
  bool running;    // a message has units left to run (its handler is pending)
  scpi_call call;  // the pending call

  // Replies waiting to be read. A message's reply is added whole once the message is done.
  std::string output;
  size_t reply_start;     // where the running message's reply begins in output
  bool reply_overflowed;  // the running message's reply passed SCPI_REPLY_MAX
  // Bytes of earlier replies the transport still holds (set by the server): they count as
  // available output for *STB?.
  size_t transport_unsent;

  scpi_session(scpi_table& table, void* context = nullptr, int client = 0);
  ~scpi_session();

  // Runs a message (without its terminator) until it is done or a handler is pending. Output
  // not yet read is dropped first with -410 "Query INTERRUPTED". A message while another is
  // running is a programming error.
  void execute(const char* text, size_t length);
  void execute(const char* text);

  // One pass: completes a pending *OPC and calls a pending handler again (then runs the rest of
  // its message).
  void poll();

  bool busy() const { return running; }

  // Takes the output.
  std::string read();

  // A new connection in this place: status, path and output as at the start; a running
  // message is dropped.
  void reset(int client);
};
