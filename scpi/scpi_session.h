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
#include "scpi/scpi_match.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_status.h"
#include "scpi/scpi_table.h"

constexpr size_t SCPI_INPUT_MAX = 65536;     // longest message, terminator not counted
constexpr size_t SCPI_REPLY_MAX = 8u << 20;  // longest reply of one message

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

  // The message being run, a copy; the parser knows where its next unit starts.
  char* message;
  size_t message_length;
  size_t message_capacity;
  scpi_parser parser;
  bool running;       // the message has units left to run
  bool call_pending;  // call returned SCPI_PENDING and is called again on the next poll
  scpi_call call;     // the unit being run
  // Units one execute() or poll() runs before it leaves the rest of the message to the next
  // poll (0: no bound). The server bounds them so one client's long message cannot hold a pass.
  int units_per_pass;

  // Replies waiting to be read; the running message's so far, its LF added when it is done.
  std::string output;
  size_t reply_start;       // where the running message's reply begins in output
  size_t unit_reply_start;  // where the running unit's values begin
  int unit_values;          // values the running unit replied
  bool unit_overflowed;     // the running unit's reply passed SCPI_REPLY_MAX and was dropped
  bool unit_command_error;  // the running unit queued a command error (-1xx): the message ends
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

  // Queues an error (call.error() comes here).
  void error(int code, const char* detail = nullptr);

  // Whether the client's operations are complete (the table's hook).
  bool operations_complete();

  // Whether output waits to be read: replies here or in the transport.
  bool message_available() const { return !output.empty() || transport_unsent > 0; }

  // Where n more bytes of the running unit's reply go, after the separator it needs; nullptr
  // (and -225 once) when the message's reply would pass SCPI_REPLY_MAX.
  char* reply_space(size_t n);

  // Runs units until the message ends, a handler is pending or the pass's units are used up.
  void run();
  // Ends the running message: its reply, if any, gets its LF.
  void finish();

  // A new connection in this place: status, path and output as at the start; a running
  // message is dropped.
  void reset(int client);
};
