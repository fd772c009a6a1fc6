#pragma once
// The command table: headers in SCPI notation, each with the function that runs it.
//   "[:SENSe]:FREQuency:STARt"   upper case is the short form, the whole word the long form;
//   "[:SENSe]:FREQuency:STARt?"  brackets mark an optional node, a final '?' a query;
//   "CALCulate#:MARKer#[:STATe]" '#' a numeric suffix (its range is given with the command);
//   "*IDN?"                      a common command.
// A query and its setting are two entries. The table starts with the status commands the
// library answers itself (*CLS *ESE *ESE? *ESR? *SRE *SRE? *STB? *OPC *OPC? *WAI,
// SYSTem:ERRor[:NEXT]?, SYSTem:ERRor:COUNt?, SYSTem:ERRor:ALL?, SYSTem:VERSion?).

#include <cstdint>
#include <initializer_list>

class scpi_call;

enum scpi_result
{
  SCPI_DONE,
  // The command waits for something (settled averages, an operation): the rest of the client's
  // message waits too, and the handler is called again on later passes until it is done.
  SCPI_PENDING,
};

typedef scpi_result (*scpi_handler)(scpi_call& call);

constexpr int SCPI_MAX_NODES = 8;        // nodes of one header, optional ones included
constexpr int SCPI_MAX_SUFFIXES = 4;     // '#' in one header
constexpr int SCPI_MAX_PARAMETERS = 32;  // parameters of one command
constexpr int SCPI_MAX_COMMANDS = 1024;
constexpr int SCPI_MNEMONIC_MAX = 12;  // longest node, character data or suffix by IEEE 488.2

class scpi_suffix_range
{
 public:
  int min, max;
};

class scpi_pattern_node
{
 public:
  char short_form[SCPI_MNEMONIC_MAX + 1];  // upper case, "FREQ"
  char long_form[SCPI_MNEMONIC_MAX + 1];   // upper case, "FREQUENCY"
  bool optional;
  int suffix;  // index into the command's suffixes, or -1 without '#'
};

class scpi_command
{
 public:
  const char* pattern;  // as registered, kept by pointer
  scpi_handler handler;
  int min_parameters, max_parameters;
  scpi_suffix_range suffixes[SCPI_MAX_SUFFIXES];
  int suffix_count;
  scpi_pattern_node nodes[SCPI_MAX_NODES];
  int node_count;
  bool common;  // "*XXX"
  bool query;
  intptr_t tag;  // the handler's own, 0 unless set after add()
};

class scpi_table
{
 public:
  scpi_command commands[SCPI_MAX_COMMANDS];
  int command_count;

  // Whether every operation that client started is complete: *OPC, *OPC? and *WAI wait for it.
  // Called on the main thread with the context of the pass. Unset: always complete.
  bool (*operations_complete)(int client, void* context);
  // A client's connection ended (its state, pending command and queued messages are dropped);
  // called on the main thread, e.g. to release a lock it held.
  void (*client_closed)(int client, void* context);

  scpi_table();

  // Registers a header. suffix_ranges gives the range of each '#' in order (as many as there
  // are). A malformed pattern or a full table is a programming error: the program aborts.
  scpi_command* add(const char* pattern, scpi_handler handler, int min_parameters = 0,
                    int max_parameters = 0, const scpi_suffix_range* suffix_ranges = nullptr,
                    int suffix_range_count = 0);
  // The same with the ranges in braces: add("CALCulate#:MARKer#:X", h, 1, 1, {{1, 16}, {1, 4}}).
  scpi_command* add(const char* pattern, scpi_handler handler, int min_parameters,
                    int max_parameters, std::initializer_list<scpi_suffix_range> suffix_ranges)
  {
    return add(pattern, handler, min_parameters, max_parameters, suffix_ranges.begin(),
               (int)suffix_ranges.size());
  }
};
