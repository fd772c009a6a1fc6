#pragma once
// Graphs as CSV over HTTP, "/export/graph/N.csv" for "Graph N". Only the main thread may read a
// graph, and the server thread must never wait for it: the server thread posts a request, the
// main thread answers it in its next pass with a copy of the graph's numbers and wakes the
// server thread, which writes the CSV text and sends it. Requests wait in a few fixed slots.

#include <cstdint>
#include <string>

constexpr int EXPORT_SLOTS = 8;
constexpr int EXPORT_MAX_CURVES = 13;
constexpr int EXPORT_LABEL_BYTES = 100;

constexpr int EXPORT_MAX_MARKERS = 4;

// A marker as its graph reads it, in the graph's units; curve is a column (0 for the first).
struct export_marker
{
  int32_t number = 0;  // 1 ... 4
  int32_t curve = 0;
  double x = 0, y = 0;
};

// A graph's curves at full resolution: point i of every curve at x = x_start + i * x_step.
struct export_table
{
  int32_t rows = 0;
  int32_t columns = 0;  // curves
  double x_start = 0, x_step = 1;
  double y_scale = 1;  // the curves' values times this are what the graph shows
  char x_label[EXPORT_LABEL_BYTES] = {};
  char labels[EXPORT_MAX_CURVES][EXPORT_LABEL_BYTES] = {};
  float* values = nullptr;  // owned; curve k's point i at k * rows + i
  char y_label[EXPORT_LABEL_BYTES] = {};
  int32_t marker_count = 0;
  export_marker markers[EXPORT_MAX_MARKERS];
  // A waterfall instead: `rows` rows made at these times (s of the time of day), each of
  // `columns` values at x = x_start + j * x_step, row r's column j at r * columns + j.
  double* row_times = nullptr;  // owned

  export_table() = default;
  export_table(const export_table&) = delete;
  export_table& operator=(const export_table&) = delete;
  ~export_table()
  {
    delete[] values;
    delete[] row_times;
  }
};

// For a request path without its leading '/': whether it lies under "export/" (then nothing
// else answers it), and the graph it names in *number, or -1 when it names none. Only
// "export/graph/N.csv" with N written plainly (no sign, no leading zero) names a graph.
bool parse_export_path(const char* request, int* number);

// The CSV text: a header row of the x label and the curve labels, then one row per point; with
// markers, an empty row and a marker section: a header row, then a row per marker with its
// number, curve, x and y, and for markers after the first their difference to the first. A
// waterfall's: a header row of "Time (s)" and the x of each column, then one row per row held,
// oldest first.
std::string export_csv(const export_table& table);

// ---- server thread ----
// A slot for Graph `number` on behalf of `owner` (the connection), or -1 when all are busy.
int post_export_request(int number, void* owner);
// The answer, once there is one: true, with *table the copy (owned by the caller; null when the
// graph does not exist) and *number the graph asked for, and the slot is free again.
bool take_export_answer(int slot, export_table** table, int* number);
// The connection went away; an answer on its way is thrown away.
void abandon_export_request(int slot);
// The owners of the slots answered since the last call, for a writeable callback each.
int answered_export_owners(void* owners[EXPORT_SLOTS]);

// ---- main thread ----
// A request waiting for its answer, or -1; *number is the graph asked for.
int next_export_request(int* number);
// Hands the copy (or null: no such graph) to the server thread.
void answer_export_request(int slot, export_table* table);
