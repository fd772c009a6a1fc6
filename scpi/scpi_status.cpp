#include "scpi/scpi_status.h"

#include <cstdio>

#include "scpi/scpi_error.h"

static void set_entry(scpi_error_entry& entry, int code, const char* detail)
{
  entry.code = code;
  if (detail && detail[0])
    snprintf(entry.text, sizeof entry.text, "%s;%s", scpi_error_text(code), detail);
  else
    snprintf(entry.text, sizeof entry.text, "%s", scpi_error_text(code));
  // A detail may echo what a client sent: no control character (an LF above all) may reach
  // the reply that reads the entry.
  for (char* c = entry.text; *c; c++)
    if ((unsigned char)*c < ' ')
      *c = ' ';
}

scpi_status::scpi_status() : error_count(0), esr(0), ese(0), sre(0), opc_armed(false) {}

void scpi_status::add_error(int code, const char* detail)
{
  esr |= (uint8_t)scpi_error_event_bit(code);
  if (error_count < SCPI_ERROR_QUEUE_SIZE)
  {
    set_entry(errors[error_count++], code, detail);
    return;
  }
  // The newest entry records that errors were lost; it sets its own class's bit too.
  set_entry(errors[SCPI_ERROR_QUEUE_SIZE - 1], SCPI_QUEUE_OVERFLOW, nullptr);
  esr |= (uint8_t)scpi_error_event_bit(SCPI_QUEUE_OVERFLOW);
}

scpi_error_entry scpi_status::next_error()
{
  scpi_error_entry entry;
  if (error_count == 0)
  {
    set_entry(entry, 0, nullptr);
    return entry;
  }
  entry = errors[0];
  for (int i = 1; i < error_count; i++)
    errors[i - 1] = errors[i];
  error_count--;
  return entry;
}

void scpi_status::clear()
{
  error_count = 0;
  esr = 0;
  opc_armed = false;
}

uint8_t scpi_status::stb(bool message_available) const
{
  uint8_t b = 0;
  if (error_count > 0)
    b |= SCPI_STB_ERROR_QUEUE;
  if (message_available)
    b |= SCPI_STB_MESSAGE_AVAILABLE;
  if (esr & ese)
    b |= SCPI_STB_EVENT_SUMMARY;
  if (b & sre & ~SCPI_STB_MASTER_SUMMARY)
    b |= SCPI_STB_MASTER_SUMMARY;
  return b;
}
