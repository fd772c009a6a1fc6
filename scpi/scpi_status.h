#pragma once
// One client's status model: its error queue and the IEEE 488.2 registers. The status byte is
// not stored: it is made from the queue, the registers and whether output waits (see stb()).

#include <cstdint>

constexpr int SCPI_ERROR_QUEUE_SIZE = 16;
// Longest text of one queue entry (standard text, ';' and the handler's detail), without code.
constexpr int SCPI_ERROR_TEXT_MAX = 160;

// Standard event status register bits.
enum
{
  SCPI_ESR_OPERATION_COMPLETE = 0x01,
  SCPI_ESR_REQUEST_CONTROL = 0x02,
  SCPI_ESR_QUERY_ERROR = 0x04,
  SCPI_ESR_DEVICE_ERROR = 0x08,
  SCPI_ESR_EXECUTION_ERROR = 0x10,
  SCPI_ESR_COMMAND_ERROR = 0x20,
  SCPI_ESR_USER_REQUEST = 0x40,
  SCPI_ESR_POWER_ON = 0x80,
};

// Status byte bits.
enum
{
  SCPI_STB_ERROR_QUEUE = 0x04,
  SCPI_STB_MESSAGE_AVAILABLE = 0x10,
  SCPI_STB_EVENT_SUMMARY = 0x20,
  SCPI_STB_MASTER_SUMMARY = 0x40,
};

class scpi_error_entry
{
 public:
  int code;
  char text[SCPI_ERROR_TEXT_MAX];  // "Data out of range;Start above stop", no quotes
};

class scpi_status
{
 public:
  scpi_error_entry errors[SCPI_ERROR_QUEUE_SIZE];  // oldest first
  int error_count;
  uint8_t esr;     // standard event status register
  uint8_t ese;     // its enable register
  uint8_t sre;     // service request enable (bit 6 always 0)
  bool opc_armed;  // *OPC given and its operations not yet complete

  scpi_status();

  // Queues an error with its standard text and, if given, ';' and the detail, and sets its
  // event bit. A full queue keeps its entries and its newest becomes -350 "Queue overflow".
  void add_error(int code, const char* detail = nullptr);

  // Takes the oldest entry; code 0 "No error" when the queue is empty.
  scpi_error_entry next_error();

  // *CLS: empties the queue, clears the event register and cancels a pending *OPC.
  void clear();

  // The status byte: error queue not empty (bit 2), message available as given (bit 4), event
  // summary (bit 5), master summary (bit 6).
  uint8_t stb(bool message_available) const;
};
