// *IDN? *RST *TST?, the lock, acquisition (INITiate, ABORt), trace formats, configurations and
// setups.

#include <cstdio>

#include "control/control_internal.h"
#include "core/access_settings.h"
#include "core/app_config.h"
#include "core/app_state.h"
#include "core/check_clocks.h"
#include "core/design_identity.h"
#include "core/rfdc_control.h"
#include "menus/menu_dac_control.h"
#include "util/password_hash.h"
#include "util/time_of_day.h"

// Answers the instrument-wide SCPI commands: handlers read parameters from the scpi_call, read or
// change program state, and put replies and errors back on the call. Work that belongs to other
// parts of the program goes through the_control_hooks, whose entries can be null. Trace format,
// byte order and password state are kept per client in settings_of(call.client), while
// lock_holder, graphs_running and acquisition_running are shared by all clients. A handler that
// must wait returns SCPI_PENDING and is run again, with call.passes and call.state telling it what
// has been started. register_common ties the handlers to their command patterns.
void set_lock_holder(int client);

namespace {

scpi_result idn(scpi_call& call)
{
  design_identity id = read_design_identity();
  char text[200];
  // Each of the three words is padded to eight hex digits, so leading zeros stay and the fields
  // cannot run together: 0x1A prints as 0000001A. snprintf cuts an overlong board name instead of
  // writing past the buffer.
  snprintf(text, sizeof text, "Qev,%s,%08X%08X%08X,%s", board_name.c_str(), id.dna2, id.dna1,
           id.dna0, QEV_VERSION);
  call.reply_text(text);
  return SCPI_DONE;
}

// The state a script starts from: no graphs, every generator silent, traces as text. A reset
// is always safe for what is connected to the DACs.
scpi_result rst(scpi_call& call)
{
  // Cleared before the graphs go, so that no single acquisition is still counted as running when
  // graphs_running is set again below.
  acquisition_running = false;
  if (the_control_hooks.clear_graphs)
    the_control_hooks.clear_graphs();
  if (the_control_hooks.dac_menus)
    for (int k = 0; k < 8; k++)
      if (menu_dac_control* m = the_control_hooks.dac_menus[k])
      {
        // Deselecting the items alone changes only the list. mark_changed and on_list_changed must
        // follow, as they do in the generator commands, for the menu to act on it.
        for (int i = 0; i < m->waveform_list->item_count; i++)
          m->waveform_list->item_selected[i] = false;
        m->waveform_list->mark_changed();
        m->on_list_changed();
      }
  graphs_running = true;
  // Only the calling client gets its trace format and byte order back to the defaults; other
  // clients keep theirs, and the lock and passwords are not touched.
  client_settings& s = settings_of(call.client);
  s.format = TRACE_ASCII;
  s.swapped = false;
  return SCPI_DONE;
}

// The converters up, the clocks GOOD and, where there is one, a board self-test run that
// passed: its checks take a second or two, and the command waits for them.
scpi_result tst(scpi_call& call)
{
  const control_hooks& h = the_control_hooks;
  // Both hooks are needed. Without either one the self-test is left out and cannot set its bit in
  // the result.
  bool self_test = h.start_self_test && h.self_test_result;
  // The test is started on the first pass only; later passes just poll it. A failed start is kept
  // in call.state, so the polling is skipped and the failure still counts at the end.
  if (call.passes == 0 && self_test && !h.start_self_test())
    call.state = 1;  // could not start: counts as failed
  int ran = 0;
  if (self_test && call.state == 0)
  {
    ran = h.self_test_result();
    // A negative result means the test is still running. Returning here, before the other checks,
    // makes the converter and clock bits describe the moment of the reply and not of the start.
    if (ran < 0)
      return SCPI_PENDING;
  }
  // The reply is a sum of bits: 1 for the converters, 2 for the clocks, 4 for the self-test.
  // Clocks not good together with a failed self-test give 6; 0 means that everything tested
  // passed.
  int result = 0;
  if (!adc_dac_initialized || !the_rfdc_control || !the_rfdc_control->all_running(false))
    result |= 1;
  if (!the_check_clocks || !the_check_clocks->all_good)
    result |= 2;
  if (self_test && (call.state == 1 || ran != 0))
    result |= 4;
  call.reply_integer(result);
  return SCPI_DONE;
}

// Takes the lock if it is free (lock_holder below 0) or already held by this client, so asking
// twice does no harm. The reply is sent in every case, also after the password error, and tells
// whether the caller holds the lock now.
scpi_result lock_request(scpi_call& call)
{
  // The lock keeps others from settings: it needs the password as they do.
  if (!the_access_settings.control_password_hash.empty() &&
      !settings_of(call.client).password_given)
    call.error(SCPI_COMMAND_PROTECTED, "send SYSTem:PASSword first");
  else if (lock_holder < 0 || lock_holder == call.client)
    set_lock_holder(call.client);
  call.reply_boolean(lock_holder == call.client);
  return SCPI_DONE;
}

// Releasing a lock that nobody holds is accepted silently; only a lock held by another client
// gives an error.
scpi_result lock_release(scpi_call& call)
{
  if (lock_holder == call.client)
    set_lock_holder(-1);
  else if (lock_holder >= 0)
    call.error(SCPI_COMMAND_PROTECTED, "another client holds the lock");
  return SCPI_DONE;
}

// Tells whether the asking client is the holder, not whether the lock is taken: it answers false
// both for a free lock and for one held by someone else.
scpi_result lock_owner(scpi_call& call)
{
  call.reply_boolean(lock_holder >= 0 && lock_holder == call.client);
  return SCPI_DONE;
}

// A wrong password makes the next attempts wait this long, doubling with each in a row; the
// refusal is only counted, so no one waits on the main thread.
constexpr int64_t FIRST_PASSWORD_DELAY_US = 1000000;
// The ceiling of the doubling: the waits run 1, 2, 4, 8 and 16 s, then stay at 30 s.
constexpr int64_t LAST_PASSWORD_DELAY_US = 30000000;

// Checks the password for this client alone. The order of the tests matters: with no password set
// anything is accepted, and during a refusal period the text is not even compared, so a correct
// password is refused too until the time is over.
scpi_result password(scpi_call& call)
{
  const char* text = nullptr;
  if (!call.string(0, text))
    return SCPI_DONE;
  client_settings& c = settings_of(call.client);
  const std::string& hash = the_access_settings.control_password_hash;
  // A monotonic clock, so setting the time of day neither shortens nor lengthens a wait.
  int64_t now = monotonic_us();
  if (hash.empty())
    c.password_given = true;
  else if (now < c.refused_until_us)
    call.error(SCPI_COMMAND_PROTECTED, "wrong passwords: wait before the next one");
  else if (password_matches(text, hash))
  {
    c.password_given = true;
    // A correct password ends the row of failures, so the next mistake starts at one second again.
    c.wrong_passwords = 0;
  }
  else
  {
    // A wrong attempt also takes away access that an earlier correct password gave this client.
    c.password_given = false;
    int64_t delay = FIRST_PASSWORD_DELAY_US;
    // Doubles once for each earlier failure and stops at the ceiling, so the value cannot overflow
    // however large the count gets. After five failures it reaches 32 s, which the next test cuts
    // to 30 s.
    for (int i = 0; i < c.wrong_passwords && delay < LAST_PASSWORD_DELAY_US; i++)
      delay *= 2;
    if (delay > LAST_PASSWORD_DELAY_US)
      delay = LAST_PASSWORD_DELAY_US;
    c.wrong_passwords++;
    c.refused_until_us = now + delay;
    std::string peer = the_control_hooks.peer_of ? the_control_hooks.peer_of(call.client) : "";
    printf("SCPI: wrong password from %s.\n", peer.empty() ? "a client" : peer.c_str());
    // Flushed at once, so the message appears even where stdout is a pipe or a file and therefore
    // buffered.
    fflush(stdout);
    call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "wrong password");
  }
  return SCPI_DONE;
}

// Both on and off end a single acquisition: on turns it into continuous running, off stops the
// graphs.
scpi_result init_continuous(scpi_call& call)
{
  bool on;
  if (!call.boolean(0, on))
    return SCPI_DONE;
  acquisition_running = false;
  graphs_running = on;
  return SCPI_DONE;
}

// While a single acquisition runs, graphs_running is true as well, so the second flag is needed to
// answer "off" for it.
scpi_result init_continuous_query(scpi_call& call)
{
  call.reply_boolean(graphs_running && !acquisition_running);
  return SCPI_DONE;
}

// With the graphs stopped: new averages from now, taken until every shown curve has settled,
// then the graphs stop again. With them running, the averages only start again.
scpi_result init_immediate(scpi_call&)
{
  restart_shown_averages();
  // The second condition lets a new command during a single acquisition keep it single. Only with
  // the graphs running continuously are both flags left alone.
  if (!graphs_running || acquisition_running)
  {
    graphs_running = true;
    acquisition_running = true;
  }
  return SCPI_DONE;
}

// Stops the graphs whether they ran continuously or for a single acquisition; the averages are not
// restarted here.
scpi_result abort_acquisition(scpi_call&)
{
  acquisition_running = false;
  graphs_running = false;
  return SCPI_DONE;
}

// The position in this table is what format_data tests: 1 is REAL.
const char* const FORMATS[] = {"ASCii", "REAL", nullptr};

// The format is stored only after every parameter has been accepted, so a refused command leaves
// the client's old format in place.
scpi_result format_data(scpi_call& call)
{
  int which;
  if (!call.mnemonic(0, which, FORMATS))
    return SCPI_DONE;
  trace_format f = TRACE_ASCII;
  if (which == 1)
  {
    // REAL without a length means 32 bits.
    int64_t bits = 32;
    if (call.parameter_count > 1 && !call.integer(1, bits, 0, 1024, 32))
      return SCPI_DONE;
    // The range above lets other lengths through to this test, so REAL,16 gets an error that names
    // the two accepted forms.
    if (bits != 32 && bits != 64)
    {
      call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "REAL,32 or REAL,64");
      return SCPI_DONE;
    }
    f = bits == 32 ? TRACE_REAL32 : TRACE_REAL64;
  }
  else if (call.parameter_count > 1)
  {
    // ASCii takes no length, so a second parameter is refused and not ignored.
    call.error(SCPI_PARAMETER_NOT_ALLOWED);
    return SCPI_DONE;
  }
  settings_of(call.client).format = f;
  return SCPI_DONE;
}

scpi_result format_data_query(scpi_call& call)
{
  switch (settings_of(call.client).format)
  {
    case TRACE_ASCII:
      call.reply_mnemonic("ASCii");
      break;
    case TRACE_REAL32:
      call.reply_text("REAL,32");
      break;
    case TRACE_REAL64:
      call.reply_text("REAL,64");
      break;
  }
  return SCPI_DONE;
}

// Indexed by the client's swapped flag, 0 or 1, in both the command and its query, so the order
// must stay.
const char* const BYTE_ORDERS[] = {"NORMal", "SWAPped", nullptr};

scpi_result format_border(scpi_call& call)
{
  int which;
  if (call.mnemonic(0, which, BYTE_ORDERS))
    settings_of(call.client).swapped = which == 1;
  return SCPI_DONE;
}

scpi_result format_border_query(scpi_call& call)
{
  call.reply_mnemonic(BYTE_ORDERS[settings_of(call.client).swapped ? 1 : 0]);
  return SCPI_DONE;
}

// ---- configurations ----

scpi_result configuration_list(scpi_call& call)
{
  for (int i = 0; the_app_config_set && i < the_app_config_set->count; i++)
    call.reply_string(the_app_config_set->configs[i].name.c_str());
  return SCPI_DONE;
}

scpi_result configuration_query(scpi_call& call)
{
  call.reply_integer(current_config_index);
  return SCPI_DONE;
}

scpi_result configuration_name(scpi_call& call)
{
  call.reply_string(current_config.name.c_str());
  return SCPI_DONE;
}

// "Restart" into another configuration: the program replaces itself, so every connection ends
// and the server listens again once the new instance has started.
scpi_result configuration_select(scpi_call& call)
{
  int64_t n;
  // Without a configuration set only index 0 is accepted.
  int count = the_app_config_set ? the_app_config_set->count : 1;
  if (!call.integer(0, n, 0, count - 1, current_config_index))
    return SCPI_DONE;
  // Choosing the running configuration does nothing, so a script can send it without losing its
  // connection.
  if (n == current_config_index)
    return SCPI_DONE;
  if (!the_control_hooks.restart_into)
  {
    call.error(SCPI_EXECUTION_ERROR, "no restart here");
    return SCPI_DONE;
  }
  the_control_hooks.restart_into((int)n);
  // Reached only when restart_into comes back, which means that the program was not replaced.
  call.error(SCPI_EXECUTION_ERROR, "the program could not restart");
  return SCPI_DONE;
}

scpi_result rate_set(scpi_call& call)
{
  double hz;
  if (!call.number(0, hz, SCPI_UNIT_HZ, 500e6, 7500e6, (double)current_config.adc_sampling_rate_hz))
    return SCPI_DONE;
  // Set beforehand, so there is a text to report when the hook is absent or fails without giving
  // its own reason.
  const char* reason = "no rate change here";
  // The hook takes MHz while the command is in Hz: 5e9 becomes 5000.
  if (!the_control_hooks.set_sampling_rate ||
      !the_control_hooks.set_sampling_rate(hz / 1e6, &reason))
    call.error(SCPI_SETTINGS_CONFLICT, reason);
  return SCPI_DONE;
}

scpi_result rate_query(scpi_call& call)
{
  call.reply_double(adc_rate_mhz * 1e6);
  return SCPI_DONE;
}

scpi_result dac_rate_query(scpi_call& call)
{
  call.reply_double(dac_rate_mhz * 1e6);
  return SCPI_DONE;
}

// ---- setups ----

bool slot_number(scpi_call& call, int64_t& slot)
{
  int count = the_control_hooks.slot_count;
  // Tested first, because with no slots the range 1 to count would be empty.
  if (count < 1)
  {
    call.error(SCPI_EXECUTION_ERROR, "no setup slots");
    return false;
  }
  return call.integer(0, slot, 1, count, 1);
}

// Returns once the slot is written, so a recall right after finds it.
scpi_result setup_save(scpi_call& call)
{
  int64_t slot;
  // The slot is read and its writing started on the first pass only. Later passes poll the slot
  // number kept in call.state; without this test each pass would start another write.
  if (call.passes == 0)
  {
    if (!slot_number(call, slot))
      return SCPI_DONE;
    if (!the_control_hooks.save_slot((int)slot))
    {
      call.error(SCPI_EXECUTION_ERROR, "the slot could not be written");
      return SCPI_DONE;
    }
    call.state = (uint64_t)slot;
  }
  const char* reason = nullptr;
  int result = the_control_hooks.saved_slot((int)call.state, &reason);
  // Below 0 the write is still under way, 0 means it failed, and anything above 0 that it is done.
  if (result < 0)
    return SCPI_PENDING;
  if (result == 0)
    call.error(SCPI_EXECUTION_ERROR, reason ? reason : "the slot could not be written");
  return SCPI_DONE;
}

scpi_result setup_recall(scpi_call& call)
{
  int64_t slot;
  // slot_number has already put its own error on the call when it returns false, so recall_slot is
  // not tried and no second error is added.
  if (slot_number(call, slot) && !the_control_hooks.recall_slot((int)slot))
    call.error(SCPI_EXECUTION_ERROR, "the slot holds no setup this board takes");
  return SCPI_DONE;
}

}  // namespace

// Commands that change the shared state of the instrument are added with add_setting. The lock,
// the password and the per-client trace format use add_query although some of them have no reply.
void register_common(scpi_table& t)
{
  add_query(t, "*IDN?", idn);
  add_setting(t, "*RST", rst, 0, 0);
  add_query(t, "*TST?", tst);
  add_query(t, "SYSTem:LOCK:REQuest?", lock_request);
  add_query(t, "SYSTem:LOCK:RELease", lock_release);
  add_query(t, "SYSTem:LOCK:OWNer?", lock_owner);
  add_query(t, "SYSTem:PASSword", password, 1, 1);

  add_setting(t, "INITiate:CONTinuous", init_continuous);
  add_query(t, "INITiate:CONTinuous?", init_continuous_query);
  add_setting(t, "INITiate[:IMMediate]", init_immediate, 0, 0);
  // What VISA's assert_trigger sends on a socket.
  add_setting(t, "*TRG", init_immediate, 0, 0);
  add_setting(t, "ABORt", abort_acquisition, 0, 0);

  add_query(t, "FORMat[:DATA]", format_data, 1, 2);
  add_query(t, "FORMat[:DATA]?", format_data_query);
  add_query(t, "FORMat:BORDer", format_border, 1, 1);
  add_query(t, "FORMat:BORDer?", format_border_query);

  add_query(t, "SYSTem:CONFig:LIST?", configuration_list);
  add_query(t, "SYSTem:CONFig[:CURRent]?", configuration_query);
  add_query(t, "SYSTem:CONFig:NAME?", configuration_name);
  add_setting(t, "SYSTem:CONFig:SELect", configuration_select);
  add_setting(t, "SYSTem:CONFig:RATE", rate_set);
  add_query(t, "SYSTem:CONFig:RATE?", rate_query);
  add_query(t, "SYSTem:CONFig:DACRate?", dac_rate_query);

  // The two names for saving share one handler, as do the two for recalling, so they behave the
  // same.
  add_setting(t, "*SAV", setup_save);
  add_setting(t, "*RCL", setup_recall);
  add_setting(t, "MMEMory:STORe:STATe", setup_save);
  add_setting(t, "MMEMory:LOAD:STATe", setup_recall);
}
