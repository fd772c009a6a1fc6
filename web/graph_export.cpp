/*
 * Passes graph copies between two threads through a fixed array of slots, and writes such a copy
 * as CSV text. A slot goes from free to requested, working and answered, then back to free when
 * the server thread takes the table. Slots change only under one mutex, while copying a graph and
 * writing its text happen outside it. The table belongs to the slot only while the state is
 * answered; whoever empties the slot takes it over or deletes it.
 */
#include "web/graph_export.h"

#include "util/main_loop_wake.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pthread.h>

namespace {

enum class slot_state
{
  free,
  requested,  // waiting for the main thread
  working,    // the main thread is copying the graph
  abandoned,  // the connection went while the main thread was copying
  answered,
};

struct export_slot
{
  slot_state state = slot_state::free;
  int number = -1;
  void* owner = nullptr;
  // Keeps answered_export_owners from reporting the same answer twice.
  bool announced = false;
  export_table* table = nullptr;
};

// Held only to change a slot, never while copying a graph or writing text.
pthread_mutex_t slots_mutex = PTHREAD_MUTEX_INITIALIZER;
export_slot slots[EXPORT_SLOTS];

struct slots_lock
{
  slots_lock() { pthread_mutex_lock(&slots_mutex); }
  ~slots_lock() { pthread_mutex_unlock(&slots_mutex); }
};

constexpr const char* PREFIX = "export/";
constexpr const char* GRAPH_PREFIX = "export/graph/";
constexpr int MAX_GRAPH_NUMBER = 9999;

// Quotes inside a quoted label are doubled: a"b becomes "a""b".
void append_label(std::string& out, const char* label)
{
  // Quoted when it holds what would split or end a field.
  if (!strpbrk(label, ",\"\r\n"))
  {
    out += label;
    return;
  }
  out += '"';
  for (const char* p = label; *p; p++)
  {
    if (*p == '"')
      out += '"';
    out += *p;
  }
  out += '"';
}

}  // namespace

bool parse_export_path(const char* request, int* number)
{
  *number = -1;
  if (strncmp(request, PREFIX, strlen(PREFIX)) != 0)
    return false;
  if (strncmp(request, GRAPH_PREFIX, strlen(GRAPH_PREFIX)) != 0)
    return true;
  const char* digits = request + strlen(GRAPH_PREFIX);
  const char* p = digits;
  // Reads up to five digits, one more than allowed, so that 12345.csv is seen as too long. It and
  // 007.csv still return true with -1, because the path lies under the prefix.
  while (*p >= '0' && *p <= '9' && p - digits <= 4)
    p++;
  int length = (int)(p - digits);
  if (length == 0 || length > 4 || (digits[0] == '0' && length > 1) || strcmp(p, ".csv") != 0)
    return true;
  int n = 0;
  for (const char* d = digits; d < p; d++)
    n = 10 * n + (*d - '0');
  if (n <= MAX_GRAPH_NUMBER)
    *number = n;
  return true;
}

namespace {

std::string waterfall_csv(const export_table& t)
{
  std::string out;
  out.reserve((size_t)t.rows * (16 + 10 * (size_t)t.columns) + 16 * (size_t)t.columns + 100);
  char number[64];
  out += "Time (s)";
  for (int j = 0; j < t.columns; j++)
  {
    out += ',';
    auto r = std::to_chars(number, number + sizeof number, t.x_start + j * t.x_step,
                           std::chars_format::general, 10);
    out.append(number, r.ptr);
  }
  out += "\r\n";
  for (int32_t i = 0; i < t.rows; i++)
  {
    auto r =
        std::to_chars(number, number + sizeof number, t.row_times[i], std::chars_format::fixed, 3);
    out.append(number, r.ptr);
    for (int j = 0; j < t.columns; j++)
    {
      out += ',';
      float v = t.values[(size_t)i * t.columns + j];
      // The comma is already written, so a NaN leaves an empty field and the later columns stay in
      // place.
      if (std::isnan(v))
        continue;  // nothing measured there
      if (t.y_scale != 1)
        v = (float)(v * t.y_scale);
      // Without a precision, to_chars writes the shortest text that reads back as the same float:
      // 0.1, not 0.100000001. The scaled value is therefore rounded back to float first, or the
      // double's extra digits would show.
      r = std::to_chars(number, number + sizeof number, v);
      out.append(number, r.ptr);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::string export_csv(const export_table& t)
{
  if (t.row_times)
    return waterfall_csv(t);
  std::string out;
  out.reserve((size_t)t.rows * (12 + 14 * (size_t)t.columns) + 200);
  append_label(out, t.x_label);
  for (int k = 0; k < t.columns; k++)
  {
    out += ',';
    append_label(out, t.labels[k]);
  }
  out += "\r\n";
  char number[64];
  for (int32_t i = 0; i < t.rows; i++)
  {
    // x to ten significant digits: the step's rounding (0.075 MHz) does not show.
    auto r = std::to_chars(number, number + sizeof number, t.x_start + i * t.x_step,
                           std::chars_format::general, 10);
    out.append(number, r.ptr);
    for (int k = 0; k < t.columns; k++)
    {
      out += ',';
      float v = t.values[(size_t)k * t.rows + i];
      if (t.y_scale != 1)
        v = (float)(v * t.y_scale);
      r = std::to_chars(number, number + sizeof number, v);
      out.append(number, r.ptr);
    }
    out += "\r\n";
  }
  if (t.marker_count <= 0)
    return out;
  out += "\r\nMarker,Curve,";
  append_label(out, t.x_label);
  out += ',';
  append_label(out, t.y_label);
  out += ",Delta x,Delta y\r\n";
  const export_marker& first = t.markers[0];
  for (int m = 0; m < t.marker_count && m < EXPORT_MAX_MARKERS; m++)
  {
    const export_marker& k = t.markers[m];
    out += std::to_string(k.number);
    out += ',';
    // A marker whose curve is no column of the table gets an empty field.
    if (k.curve >= 0 && k.curve < t.columns)
      append_label(out, t.labels[k.curve]);
    for (double v : {k.x, k.y})
    {
      out += ',';
      auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 10);
      out.append(number, r.ptr);
    }
    // Differences are given only when the first entry is marker 1; otherwise two empty fields keep
    // the row at the header's six.
    if (m > 0 && first.number == 1)
      for (double v : {k.x - first.x, k.y - first.y})
      {
        out += ',';
        auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 10);
        out.append(number, r.ptr);
      }
    else
      out += ",,";
    out += "\r\n";
  }
  return out;
}

int post_export_request(int number, void* owner)
{
  slots_lock lock;
  for (int i = 0; i < EXPORT_SLOTS; i++)
    if (slots[i].state == slot_state::free)
    {
      slots[i] = {slot_state::requested, number, owner, false, nullptr};
      main_loop_wake_signal();
      return i;
    }
  return -1;
}

bool take_export_answer(int slot, export_table** table, int* number)
{
  slots_lock lock;
  export_slot& s = slots[slot];
  if (s.state != slot_state::answered)
    return false;
  *table = s.table;
  *number = s.number;
  // Clears the slot without deleting the table, which now belongs to the caller.
  s = {};
  return true;
}

void abandon_export_request(int slot)
{
  export_table* dropped = nullptr;
  {
    slots_lock lock;
    export_slot& s = slots[slot];
    // The main thread still holds this slot's number. Were the slot freed now, a new request could
    // move in and the late answer would wipe it out; answer_export_request frees it instead.
    if (s.state == slot_state::working)
    {
      s.state = slot_state::abandoned;
      return;
    }
    dropped = s.table;
    s = {};
  }
  // Deleted after the lock is released; the pointer is null, and delete does nothing, when the
  // request had not been answered.
  delete dropped;
}

int answered_export_owners(void* owners[EXPORT_SLOTS])
{
  slots_lock lock;
  int n = 0;
  for (export_slot& s : slots)
    if (s.state == slot_state::answered && !s.announced)
    {
      s.announced = true;
      owners[n++] = s.owner;
    }
  return n;
}

int next_export_request(int* number)
{
  slots_lock lock;
  // Scans from slot 0, so a request posted later into slot 0 is served before an older one in slot
  // 3.
  for (int i = 0; i < EXPORT_SLOTS; i++)
    if (slots[i].state == slot_state::requested)
    {
      slots[i].state = slot_state::working;
      *number = slots[i].number;
      return i;
    }
  return -1;
}

void answer_export_request(int slot, export_table* table)
{
  {
    slots_lock lock;
    export_slot& s = slots[slot];
    // A null table is an answer too: the state, not the pointer, tells the server thread that the
    // request is done.
    if (s.state == slot_state::working)
    {
      s.state = slot_state::answered;
      s.table = table;
      return;
    }
    s = {};  // abandoned meanwhile
  }
  delete table;
}
