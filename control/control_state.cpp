/*
 * Keeps the state the command handlers share and carries out what must wait until a pass's
 * commands are done. Settings go through a guard that checks the lock and the password before the
 * real handler runs. Range commands only collect values in a table, which control_after_commands
 * applies in one go, so a low and a high limit sent separately act together. The same function
 * then drives a single acquisition, ending it once every shown curve has taken the updates its
 * averaging needs.
 */
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>

#include "control/control_internal.h"
#include "core/access_settings.h"
#include "core/app_state.h"
#include "data/averaging.h"
#include "data/cross_spectrum.h"
#include "data/freq2_data.h"
#include "data/xfer_data.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "graph/waterfall_data.h"
#include "menus/menu_graph_select.h"
#include "toolkit/widgets/menu.h"
#include "util/main_loop_wake.h"

control_hooks the_control_hooks;

// The graph suffix indexes the pending table unchecked, so its upper end must not exceed
// MOST_GRAPHS.
const scpi_suffix_range GRAPH_RANGE[1] = {{1, 12}};
const scpi_suffix_range GRAPH_CURVE_RANGE[2] = {{1, 12}, {1, 14}};
const scpi_suffix_range GRAPH_MARKER_RANGE[2] = {{1, 12}, {1, 4}};

int lock_holder = -1;
// Mirrors whether lock_holder is set, as an atomic, so that scpi_lock_held can be called from
// another thread without a data race.
static std::atomic<bool> lock_taken{false};
bool acquisition_running = false;

bool scpi_lock_held()
{
  return lock_taken.load(std::memory_order_relaxed);
}

// Changes of the holder go through here to keep both variables in step. A negative client releases
// the lock.
void set_lock_holder(int client)
{
  lock_holder = client;
  lock_taken.store(client >= 0, std::memory_order_relaxed);
}

// ---- registration ----

void add_query(scpi_table& table, const char* pattern, scpi_handler handler, int min_parameters,
               int max_parameters, const scpi_suffix_range* ranges, int range_count)
{
  table.add(pattern, handler, min_parameters, max_parameters, ranges, range_count);
}

// Stands in the table in place of a setting's handler. The lock is checked first, then the
// password, which is asked for only when a hash is configured; the real handler runs only past
// both.
static scpi_result guarded(scpi_call& call)
{
  if (lock_holder >= 0 && lock_holder != call.client)
  {
    call.error(SCPI_COMMAND_PROTECTED, "another client holds the lock");
    return SCPI_DONE;
  }
  if (!the_access_settings.control_password_hash.empty() &&
      !settings_of(call.client).password_given)
  {
    call.error(SCPI_COMMAND_PROTECTED, "send SYSTem:PASSword first");
    return SCPI_DONE;
  }
  return reinterpret_cast<scpi_handler>(call.command->tag)(call);
}

void add_setting(scpi_table& table, const char* pattern, scpi_handler handler, int min_parameters,
                 int max_parameters, const scpi_suffix_range* ranges, int range_count)
{
  scpi_command* c =
      table.add(pattern, guarded, min_parameters, max_parameters, ranges, range_count);
  // The real handler travels in the command's tag, where guarded casts it back to the same
  // function type before calling it.
  c->tag = reinterpret_cast<intptr_t>(handler);
}

// ---- clients ----

constexpr int CLIENT_PLACES = 64;
static client_settings clients[CLIENT_PLACES];

// The reference points into the fixed table and holds until the client is forgotten or its place
// is taken over.
client_settings& settings_of(int client)
{
  client_settings* free_place = nullptr;
  for (client_settings& c : clients)
  {
    if (c.client == client)
      return c;
    if (c.client < 0 && !free_place)
      free_place = &c;
  }
  // More clients than places: the oldest place is taken over (the server bounds its clients
  // well below this).
  if (!free_place)
    free_place = &clients[(unsigned)client % CLIENT_PLACES];
  *free_place = client_settings();
  free_place->client = client;
  return *free_place;
}

void forget_client(int client)
{
  for (client_settings& c : clients)
    if (c.client == client)
      c = client_settings();
  // A client that leaves with the lock would otherwise keep all others out of the settings.
  if (lock_holder == client)
    set_lock_holder(-1);
}

// ---- names ----

bool same_name(const char* item, const char* sent)
{
  while (*item == ' ')
    item++;
  size_t n = strlen(item);
  while (n > 0 && item[n - 1] == ' ')
    n--;
  // Only the item is trimmed, not what was sent: " Off " matches "off", but a sent "off " has four
  // characters against three and fails.
  if (strlen(sent) != n)
    return false;
  for (size_t i = 0; i < n; i++)
    if (tolower((unsigned char)item[i]) != tolower((unsigned char)sent[i]))
      return false;
  return true;
}

// ---- graphs ----

menu_graph_select* graph_entry(scpi_call& call, int n)
{
  // Both the hook and the menu it points to may still be null. Child 0 is not handed out: with 5
  // children, n runs from 1 to 4.
  menu* setup = the_control_hooks.graph_setup_menu ? *the_control_hooks.graph_setup_menu : nullptr;
  if (!setup || n < 1 || n >= setup->child_count)
  {
    call.error(SCPI_SETTINGS_CONFLICT, "no such graph");
    return nullptr;
  }
  return static_cast<menu_graph_select*>(setup->child_at(n));
}

graph* shown_graph(scpi_call& call, int n)
{
  if (!graph_entry(call, n))
    return nullptr;
  // An entry can exist without a window, so this is a second check. Windows count from 0: GRAPh1
  // is numbered_graphs[0].
  if (n - 1 >= GRAPH_MAX_NUMBERED || !numbered_graphs[n - 1])
  {
    call.error(SCPI_SETTINGS_CONFLICT, "graph not shown (GRAPh:SHOW)");
    return nullptr;
  }
  // What the curves took since they were last drawn: with no viewer nothing draws them.
  numbered_graphs[n - 1]->data->process();
  return numbered_graphs[n - 1];
}

namespace {

// One entry's collected limits. The flags x and y say which pairs are filled in and due to be
// applied.
struct pending_range
{
  bool x = false, y = false;
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  bool y_auto = false;
};
constexpr int MOST_GRAPHS = 12;
pending_range pending[MOST_GRAPHS + 1];

// The look-up of graph_entry without an error, for code that runs outside a command.
menu_graph_select* entry_at(int n)
{
  menu* setup = the_control_hooks.graph_setup_menu ? *the_control_hooks.graph_setup_menu : nullptr;
  if (!setup || n < 1 || n >= setup->child_count)
    return nullptr;
  return static_cast<menu_graph_select*>(setup->child_at(n));
}

graph* window_at(int n)
{
  return n >= 1 && n - 1 < GRAPH_MAX_NUMBERED ? numbered_graphs[n - 1] : nullptr;
}

}  // namespace

void pending_x(int n, double** lo, double** hi)
{
  // The first use fills both limits, so a command may write just one: with a view of 10 to 50,
  // setting the low one to 20 later applies 20 to 50. Later calls in the same pass get the values
  // already collected.
  pending_range& p = pending[n];
  if (!p.x)
  {
    graph* g = window_at(n);
    menu_graph_select* e = entry_at(n);
    p.xlo = g ? g->view_xmin : e->config.xmin;
    p.xhi = g ? g->view_xmax : e->config.xmax;
    p.x = true;
  }
  *lo = &p.xlo;
  *hi = &p.xhi;
}

void pending_y(int n, double** lo, double** hi, bool** automatic)
{
  pending_range& p = pending[n];
  if (!p.y)
  {
    graph* g = window_at(n);
    menu_graph_select* e = entry_at(n);
    p.ylo = g ? g->view_ymin : e->config.ymin;
    p.yhi = g ? g->view_ymax : e->config.ymax;
    // Starts as a fixed range; a caller that wants automatic scaling sets the flag through the
    // pointer.
    p.y_auto = false;
    p.y = true;
  }
  *lo = &p.ylo;
  *hi = &p.yhi;
  *automatic = &p.y_auto;
}

void flush_ranges(int n)
{
  pending_range& p = pending[n];
  menu_graph_select* e = entry_at(n);
  graph* g = window_at(n);
  // The entry is gone, so its collected ranges are dropped.
  if (!e)
  {
    p = pending_range();
    return;
  }
  if (p.x)
  {
    // Limits may arrive in either order: 80 and 20 become 20 to 80.
    double lo = std::fmin(p.xlo, p.xhi), hi = std::fmax(p.xlo, p.xhi);
    // The window takes the range as a gesture's end would, corrected where it must be, and
    // keeps its configuration up to date.
    if (g)
      g->set_x_range(true, lo, hi);
    else
    {
      e->config.xmin = lo;
      e->config.xmax = hi;
    }
  }
  if (p.y)
  {
    if (p.y_auto)
    {
      if (g)
        g->auto_y_range();
      // An automatic range is kept in the configuration as 0 to 0, not as the limits found now.
      e->config.ymin = e->config.ymax = 0;
    }
    else
    {
      double lo = std::fmin(p.ylo, p.yhi), hi = std::fmax(p.ylo, p.yhi);
      if (g)
      {
        g->set_y_range(true, lo, hi);
        // Read back because the window may have corrected the range; the configuration gets what
        // is really shown.
        lo = g->view_ymin;
        hi = g->view_ymax;
      }
      e->config.ymin = lo;
      e->config.ymax = hi;
    }
  }
  if ((p.x || p.y) && g)
    g->request_redraw();
  p = pending_range();
}

// ---- acquisition ----

int32_t settling_updates(int32_t averaging, bool transfer)
{
  // Peak holds have no weight to converge. The brief one needs its whole history filled, the
  // infinite one a single update. Transfer curves skip both cases.
  if (!transfer && averaging == AVERAGING_BRIEF_PEAK_HOLD)
    return freq2_data<float>::HISTORY_BLOCKS * freq2_data<float>::UPDATES_PER_BLOCK;
  if (!transfer && averaging == AVERAGING_INFINITE_PEAK_HOLD)
    return 1;
  double coefficient = averaging_coefficient(averaging);
  // Counts up to the first update that startup_weight reports as settled. There is no upper limit,
  // so every averaging setting must get there at some k.
  for (int32_t k = 1;; k++)
  {
    bool settled = false;
    startup_weight(transfer ? 0.9 : 0.96, k, coefficient, &settled);
    if (settled)
      return k;
  }
}

namespace {

// Whether a curve has taken the updates its average needs since the restart.
bool curve_settled(graph_data_base& d, int averaging)
{
  if (auto* w = dynamic_cast<waterfall_data*>(&d))
    return w->spectrum->update_count >= settling_updates(averaging, false);
  auto* f = dynamic_cast<graph_data<float>*>(&d);
  if (!f)
    return true;  // time curves show each capture as it is
  for (int k = 0; k < f->num_curves; k++)
  {
    base_data<float>* c = f->curves[k];
    if (auto* s = dynamic_cast<freq2_data<float>*>(c))
    {
      if (s->update_count < settling_updates(averaging, false))
        return false;
    }
    else if (auto* x = dynamic_cast<xfer_data<float>*>(c))
    {
      // Enough updates in the spectrum are not sufficient: the curve must also have worked out the
      // latest one.
      if (x->spectrum->update_count < settling_updates(averaging, true) ||
          x->seen_update != x->spectrum->update_count)
        return false;
    }
  }
  return true;
}

int64_t acquisition_passes = 0;
// How often a single acquisition looks whether its curves have settled.
constexpr int64_t ACQUISITION_LOOK_US = 1000;

// One unsettled graph is enough for false. Data is processed here because the update counts would
// otherwise lag when nothing is drawn.
bool shown_graphs_settled()
{
  menu* setup = the_control_hooks.graph_setup_menu ? *the_control_hooks.graph_setup_menu : nullptr;
  for (int n = 1; n - 1 < GRAPH_MAX_NUMBERED; n++)
  {
    graph* g = numbered_graphs[n - 1];
    if (!g)
      continue;
    int averaging = AVERAGING_DEFAULT;
    if (setup && n < setup->child_count)
      averaging = static_cast<menu_graph_select*>(setup->child_at(n))->config.averaging;
    g->data->process();
    if (!curve_settled(*g->data, averaging))
      return false;
  }
  // A time graph's capture comes with the first pass that runs the graphs.
  return acquisition_passes >= 2;
}

}  // namespace

void restart_shown_averages()
{
  for (graph* g : numbered_graphs)
    if (g)
    {
      g->data->reset();
      g->request_redraw();
    }
  // Passes count from the restart, so those before it cannot end a new acquisition early.
  acquisition_passes = 0;
}

void control_after_commands()
{
  // Ranges are applied first, so they take effect even in the pass that ends an acquisition.
  for (int n = 1; n <= MOST_GRAPHS; n++)
    if (pending[n].x || pending[n].y)
      flush_ranges(n);
  if (acquisition_running)
  {
    acquisition_passes++;
    // Stopped meanwhile (the run corner, another client): what was taken is what there is.
    if (!graphs_running || shown_graphs_settled())
    {
      // Both are cleared together: the graphs stop with the finished data, and operations_complete
      // turns true.
      graphs_running = false;
      acquisition_running = false;
    }
    else
      main_loop_wake_within(ACQUISITION_LOOK_US);  // the settled check needs its passes
  }
}

static bool operations_complete(int, void*)
{
  return !acquisition_running;
}

static void client_closed(int client, void*)
{
  forget_client(client);
}

// The two callbacks let the table ask whether an acquisition is still running and drop a client's
// settings and lock when it closes.
void control_register(scpi_table& table)
{
  table.operations_complete = operations_complete;
  table.client_closed = client_closed;
  register_common(table);
  register_graphs(table);
  register_traces(table);
  register_markers(table);
  register_converters(table);
  register_generators(table);
}
