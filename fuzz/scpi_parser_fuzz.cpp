// Remote-control input as a socket delivers it: the bytes are split into messages by the
// server's framer, and each message runs on a session with a small instrument's commands. The
// framer must find the same messages whether the bytes come at once or in pieces; every reply
// ends with one LF; a message never stays pending past its handlers' waits; the error queue and
// the status registers stay within their bounds.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "scpi/scpi_input_framer.h"
#include "scpi/scpi_session.h"
#include "tests/scpi/test_instrument.h"

namespace {

struct framed
{
  std::vector<std::string> messages;  // "\x01OVERRUN" for an overrun
};

framed frame(const uint8_t* data, size_t size, size_t piece)
{
  static scpi_input_framer framer;
  framer.clear();
  framed out;
  for (size_t at = 0; at < size;)
  {
    size_t n = size - at < piece ? size - at : piece;
    size_t used = 0;
    while (used < n)
    {
      int event;
      used += framer.take((const char*)data + at + used, n - used, event);
      if (event == SCPI_FRAME_MESSAGE)
      {
        out.messages.emplace_back(framer.message, framer.length);
        framer.clear();
      }
      else if (event == SCPI_FRAME_OVERRUN)
        out.messages.emplace_back("\x01OVERRUN");
    }
    at += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  size_t piece = 1 + data[0] % 97;
  int units_per_pass = data[1] % 8;
  data += 2;
  size -= 2;

  framed whole = frame(data, size, size ? size : 1);
  framed pieces = frame(data, size, piece);
  FUZZ_CHECK(whole.messages == pieces.messages);

  static scpi_table table;
  static bool ready = false;
  if (!ready)
  {
    add_test_commands(table);
    ready = true;
  }
  test_instrument instrument;
  scpi_session session(table, &instrument, 1);
  session.units_per_pass = units_per_pass;
  for (const std::string& m : whole.messages)
  {
    if (m == "\x01OVERRUN")
    {
      session.error(SCPI_INPUT_BUFFER_OVERRUN);
      continue;
    }
    session.execute(m.data(), m.size());
    // Each unit (TEST:WAIT) waits up to 1000 passes; a bounded pass leaves units to the polls.
    size_t units = 1;
    for (char c : m)
      units += c == ';';
    for (size_t pass = 0; pass < units * 1001 + m.size() + 8 && session.busy(); pass++)
      session.poll();
    FUZZ_CHECK(!session.busy());
    std::string reply = session.read();
    FUZZ_CHECK(reply.empty() || reply.back() == '\n');
    FUZZ_CHECK(reply.size() <= SCPI_REPLY_MAX);
    FUZZ_CHECK(session.status.error_count >= 0 &&
               session.status.error_count <= SCPI_ERROR_QUEUE_SIZE);
    FUZZ_CHECK((session.status.sre & SCPI_STB_MASTER_SUMMARY) == 0);
    for (int i = 0; i < session.status.error_count; i++)
      FUZZ_CHECK(session.status.errors[i].code < 0 &&
                 strlen(session.status.errors[i].text) < SCPI_ERROR_TEXT_MAX);
  }
  return 0;
}
