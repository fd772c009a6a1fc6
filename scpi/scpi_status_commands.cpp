/*
 * Answers the status commands from the calling session's own scpi_status, so clients do not see
 * each other's errors or registers. scpi_add_status_commands() enters the handlers in a table, and
 * run() calls them like an instrument's own. Most finish at once; *OPC? and *WAI return
 * SCPI_PENDING and are called again from the start, so they must change nothing before the wait is
 * over.
 */
#include "scpi/scpi_status_commands.h"

#include <cstdio>

#include "scpi/scpi_call.h"
#include "scpi/scpi_session.h"
#include "scpi/scpi_table.h"

static scpi_status& status_of(scpi_call& call)
{
  return call.session->status;
}

static scpi_result clear_status(scpi_call& call)
{
  status_of(call).clear();
  return SCPI_DONE;
}

static scpi_result set_event_enable(scpi_call& call)
{
  int64_t v;
  // When integer() gives no value the register keeps its old one.
  if (call.integer(0, v, 0, 255, 0))
    status_of(call).ese = (uint8_t)v;
  return SCPI_DONE;
}

static scpi_result event_enable(scpi_call& call)
{
  call.reply_integer(status_of(call).ese);
  return SCPI_DONE;
}

static scpi_result event_status(scpi_call& call)
{
  call.reply_integer(status_of(call).esr);
  // Reading clears the register, so this comes after the reply has taken the value.
  status_of(call).esr = 0;
  return SCPI_DONE;
}

static scpi_result set_service_enable(scpi_call& call)
{
  int64_t v;
  // Bit 6 is the summary itself and cannot enable itself: 255 is stored as 191.
  if (call.integer(0, v, 0, 255, 0))
    status_of(call).sre = (uint8_t)(v & ~SCPI_STB_MASTER_SUMMARY);
  return SCPI_DONE;
}

static scpi_result service_enable(scpi_call& call)
{
  call.reply_integer(status_of(call).sre);
  return SCPI_DONE;
}

static scpi_result status_byte(scpi_call& call)
{
  // The byte is made before its own reply is added, so only earlier output counts, including that
  // of units before it in the same message.
  call.reply_integer(status_of(call).stb(call.session->message_available()));
  return SCPI_DONE;
}

static scpi_result operation_complete(scpi_call& call)
{
  // *OPC does not hold up the message: if work is outstanding it arms the flag, and poll() sets
  // the event bit later.
  if (call.session->operations_complete())
    status_of(call).esr |= SCPI_ESR_OPERATION_COMPLETE;
  else
    status_of(call).opc_armed = true;
  return SCPI_DONE;
}

static scpi_result operation_complete_query(scpi_call& call)
{
  if (!call.session->operations_complete())
    return SCPI_PENDING;
  call.reply_integer(1);
  return SCPI_DONE;
}

static scpi_result wait_to_continue(scpi_call& call)
{
  return call.session->operations_complete() ? SCPI_DONE : SCPI_PENDING;
}

static void reply_error(scpi_call& call, const scpi_error_entry& e)
{
  char code[16];
  snprintf(code, sizeof code, "%d", e.code);
  call.reply_text(code);
  call.reply_string(e.text);
}

static scpi_result next_error(scpi_call& call)
{
  reply_error(call, status_of(call).next_error());
  return SCPI_DONE;
}

static scpi_result all_errors(scpi_call& call)
{
  // The body runs at least once, so an empty queue still answers with code 0.
  do
    reply_error(call, status_of(call).next_error());
  while (status_of(call).error_count > 0);
  return SCPI_DONE;
}

static scpi_result error_count(scpi_call& call)
{
  call.reply_integer(status_of(call).error_count);
  return SCPI_DONE;
}

static scpi_result version(scpi_call& call)
{
  call.reply_text("1999.0");
  return SCPI_DONE;
}

void scpi_add_status_commands(scpi_table& table)
{
  // Counts left out default to 0, so run() refuses a parameter there; 1, 1 demands exactly one.
  table.add("*CLS", clear_status);
  table.add("*ESE", set_event_enable, 1, 1);
  table.add("*ESE?", event_enable);
  table.add("*ESR?", event_status);
  table.add("*SRE", set_service_enable, 1, 1);
  table.add("*SRE?", service_enable);
  table.add("*STB?", status_byte);
  table.add("*OPC", operation_complete);
  table.add("*OPC?", operation_complete_query);
  table.add("*WAI", wait_to_continue);
  table.add("SYSTem:ERRor[:NEXT]?", next_error);
  table.add("SYSTem:ERRor:ALL?", all_errors);
  table.add("SYSTem:ERRor:COUNt?", error_count);
  table.add("SYSTem:VERSion?", version);
}
