/*
 * Runs one client's messages unit by unit. execute() copies the text and starts the parser; run()
 * matches each unit against the table, fills the one call object and invokes its handler; finish()
 * closes the reply. A pending handler or a used-up unit bound leaves running set, and poll() then
 * enters run() again where it stopped. Replies collect in output through reply_space(), which
 * relies on the unit counters run() resets before a unit's first call.
 */
#include "scpi/scpi_session.h"

#include <cstdlib>
#include <cstring>

#include "scpi/scpi_error.h"

scpi_session::scpi_session(scpi_table& table, void* context, int client)
    : table(&table),
      context(context),
      client(client),
      path_count(0),
      message(nullptr),
      message_length(0),
      message_capacity(0),
      parser(nullptr, 0),
      running(false),
      call_pending(false),
      units_per_pass(0),
      reply_start(0),
      unit_reply_start(0),
      unit_values(0),
      unit_overflowed(false),
      unit_command_error(false),
      transport_unsent(0)
{
  memset(&call, 0, sizeof call);
}

scpi_session::~scpi_session()
{
  free(message);
}

void scpi_session::error(int code, const char* detail)
{
  // run() reads this flag once the handler is done: -100 to -199 ends the message, while -200 or
  // -350 lets the next unit run.
  if (code <= -100 && code > -200)
    unit_command_error = true;
  status.add_error(code, detail);
}

bool scpi_session::operations_complete()
{
  // Without a hook nothing is ever outstanding, so *OPC? and *WAI finish on their first call.
  return !table->operations_complete || table->operations_complete(client, context);
}

char* scpi_session::reply_space(size_t n)
{
  if (unit_overflowed)
    return nullptr;
  // The first value of a later unit takes ';' and further values of a unit take ',': values 1 and
  // 2, then 3 from the next unit, give "1,2;3".
  size_t separator = (unit_values > 0 || output.size() > reply_start) ? 1 : 0;
  // Testing n alone first keeps the sum from wrapping. The extra 1 is room for the LF that
  // finish() adds.
  if (n > SCPI_REPLY_MAX || output.size() - reply_start + separator + n + 1 > SCPI_REPLY_MAX)
  {
    // The whole of this unit's reply goes; the message's earlier replies stay.
    output.resize(unit_reply_start);
    unit_overflowed = true;
    status.add_error(SCPI_OUT_OF_MEMORY, "reply too long");
    return nullptr;
  }
  // Taken before the separator goes in, so dropping this unit's reply later drops its ';' too.
  if (unit_values == 0)
    unit_reply_start = output.size();
  if (separator)
    output.push_back(unit_values > 0 ? ',' : ';');
  unit_values++;
  size_t at = output.size();
  output.resize(at + n);
  // The pointer leads into output and holds only until output next changes.
  return &output[at];
}

void scpi_session::execute(const char* text, size_t length)
{
  if (running)
  {
    printf("ERROR: SCPI message given while another runs\n");
    fflush(stdout);
    abort();
  }
  if (!output.empty())
  {
    output.clear();
    error(SCPI_QUERY_INTERRUPTED);
  }
  if (length + 1 > message_capacity)
  {
    free(message);
    message_capacity = length + 1;
    message = (char*)malloc(message_capacity);
    if (!message)
      abort();
  }
  // The copy lets the caller free its text on return, even when the message is still pending.
  memcpy(message, text, length);
  message[length] = 0;
  message_length = length;
  parser = scpi_parser(message, length);
  path_count = 0;  // every message starts at the root
  reply_start = output.size();
  running = true;
  call_pending = false;
  run();
}

void scpi_session::execute(const char* text)
{
  execute(text, strlen(text));
}

void scpi_session::finish()
{
  if (output.size() > reply_start)
    output.push_back('\n');
  running = false;
  call_pending = false;
}

// Runs units until the message ends, a handler is pending or the pass's units are used up.
void scpi_session::run()
{
  int units = 0;
  for (;;)
  {
    // Serves both a unit just set up at the bottom of the loop and one that poll() resumes.
    if (call_pending)
    {
      call.passes++;
      if (call.command->handler(call) == SCPI_PENDING)
        return;
      call_pending = false;
      if (unit_command_error)
        return finish();
    }
    // With a bound of 256 the 257th check returns, running still set. A message of exactly 256
    // units therefore ends on the next poll.
    if (units_per_pass > 0 && units++ == units_per_pass)
      return;
    scpi_unit_syntax unit;
    int r = parser.next(unit);
    if (r == SCPI_PARSE_END)
      return finish();
    unit_command_error = false;
    if (r < 0)
    {
      error(r);
      return finish();
    }
    int matched_error;
    const scpi_command* c = scpi_match(*table, unit, path, path_count, call.suffix, matched_error);
    if (!c)
    {
      error(matched_error);
      return finish();
    }
    if (unit.parameter_count < c->min_parameters)
    {
      error(SCPI_MISSING_PARAMETER);
      return finish();
    }
    if (unit.parameter_count > c->max_parameters)
    {
      error(SCPI_PARAMETER_NOT_ALLOWED);
      return finish();
    }
    // Common commands leave the path alone: in "FREQ:STAR 1;*CLS;STOP 2" STOP is still looked up
    // beside STAR.
    if (!c->common)
      path_count = scpi_path_after(*c, call.suffix, path);
    call.session = this;
    call.command = c;
    call.client = client;
    call.context = context;
    call.parameter_count = unit.parameter_count;
    // unit dies with this iteration, but a pending handler needs its parameters on later passes.
    memcpy(call.parameters, unit.parameters, sizeof(scpi_parameter) * unit.parameter_count);
    call.state = 0;
    unit_values = 0;
    unit_overflowed = false;
    unit_reply_start = output.size();
    call_pending = true;
    call.passes = -1;  // the loop's first call makes it 0
  }
}

void scpi_session::poll()
{
  if (status.opc_armed && operations_complete())
  {
    status.opc_armed = false;
    status.esr |= SCPI_ESR_OPERATION_COMPLETE;
  }
  if (running)
    run();
}

std::string scpi_session::read()
{
  std::string taken;
  taken.swap(output);
  return taken;
}

void scpi_session::reset(int new_client)
{
  client = new_client;
  status = scpi_status();
  path_count = 0;
  running = false;
  call_pending = false;
  output.clear();
  // A long reply's memory is given back; the message buffer is kept for the next client.
  output.shrink_to_fit();
  transport_unsent = 0;
}
