#pragma once
// What the handlers of the command groups share: registration, the lock, per-client settings
// and the look-ups of graphs and converters.

#include <cstdint>

#include "control/control.h"
#include "scpi/scpi_call.h"
#include "scpi/scpi_error.h"
#include "scpi/scpi_table.h"

class graph;
class menu_graph_select;

// Registers a query or a command that changes nothing: any client may send it.
void add_query(scpi_table& table, const char* pattern, scpi_handler handler, int min_parameters = 0,
               int max_parameters = 0, const scpi_suffix_range* ranges = nullptr,
               int range_count = 0);
// Registers a setting: while another client holds the lock it gives -203 and does nothing.
void add_setting(scpi_table& table, const char* pattern, scpi_handler handler,
                 int min_parameters = 1, int max_parameters = 1,
                 const scpi_suffix_range* ranges = nullptr, int range_count = 0);

// Trace formats of a client (FORMat[:DATA], FORMat:BORDer).
enum trace_format
{
  TRACE_ASCII,
  TRACE_REAL32,
  TRACE_REAL64,
};
class client_settings
{
 public:
  int client = -1;  // -1: a free place
  trace_format format = TRACE_ASCII;
  bool swapped = false;          // little-endian blocks
  bool password_given = false;   // SYSTem:PASSword with the right one
  int wrong_passwords = 0;       // in a row
  int64_t refused_until_us = 0;  // till then SYSTem:PASSword is not checked
};
// The client's settings (made with the defaults on first use).
client_settings& settings_of(int client);
void forget_client(int client);

// The lock's holder, or -1.
extern int lock_holder;

// A single acquisition (INITiate with the graphs stopped) runs until every shown curve settled.
extern bool acquisition_running;
// Restarts the averages and peak holds of every curve of the shown graphs.
void restart_shown_averages();

// The graph entry GRAPh<n> names ("Graph n-1" in "Graph Setup"), or null with -221 queued.
menu_graph_select* graph_entry(scpi_call& call, int n);
// The graph window of that entry as "Go to Graphs" made it, or null with -221 queued.
graph* shown_graph(scpi_call& call, int n);
// Ranges set in this pass, applied after its commands (or before a query that reads them).
void flush_ranges(int n);
// Pending x range of entry n, from the configuration when none is pending.
void pending_x(int n, double** lo, double** hi);
void pending_y(int n, double** lo, double** hi, bool** automatic);

// Names of the suffixed groups' ranges.
extern const scpi_suffix_range GRAPH_RANGE[1];
extern const scpi_suffix_range GRAPH_CURVE_RANGE[2];
extern const scpi_suffix_range GRAPH_MARKER_RANGE[2];

// The command groups.
void register_common(scpi_table& table);
void register_graphs(scpi_table& table);
void register_traces(scpi_table& table);
void register_markers(scpi_table& table);
void register_converters(scpi_table& table);
void register_generators(scpi_table& table);

// A text list item without the blanks some items are padded with, compared case-insensitively
// with what a client sent.
bool same_name(const char* item, const char* sent);
