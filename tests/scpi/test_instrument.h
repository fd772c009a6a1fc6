/*
 * Gives the library's tests a device to drive: add_test_commands fills a table with header
 * patterns, parameter counts and suffix ranges, and the handlers cast call.context back to a
 * test_instrument, so that pointer must point to one. Setters store a value only when the
 * parameter reader returns true, and return SCPI_DONE either way; the matching queries reply from
 * the same fields. Suffixes index the arrays directly, so the ranges in the table and the array
 * sizes must change together.
 */
#pragma once
// A small instrument for the library's tests and fuzz target: settings with units, suffixes,
// mnemonics, strings and blocks, a command that waits some passes, and one that fails.

#include <cmath>
#include <cstring>
#include <string>

#include "scpi/scpi_call.h"
#include "scpi/scpi_error.h"
#include "scpi/scpi_session.h"
#include "scpi/scpi_table.h"

class test_instrument
{
 public:
  double start_hz = 1e9, stop_hz = 2e9;
  // Indexed by the SOURce suffix without subtracting one: the table allows 1 to 2, so three
  // elements are needed and element 0 is spare.
  double power_dbfs[3] = {0, -10, -10};
  double delay_s = 0;
  // First index CALCulate 1 to 8, second MARKer 1 to 4, both used as they arrive, hence 9 by 5.
  bool marker_on[9][5] = {};
  int format = 0, format_bits = 32;
  // GRAPh suffixes 1 to 16 index this directly; element 0 is spare.
  std::string graph_name[17];
  // Holds raw bytes, not text: the length comes from size(), so zero bytes inside are kept.
  std::string block;
  int busy_passes = 0;  // operations_complete() is false for this many more calls
  int commands_run = 0;
};

namespace test_commands {
inline test_instrument& of(scpi_call& call)
{
  return *(test_instrument*)call.context;
}

inline scpi_result set_start(scpi_call& call)
{
  double v;
  if (call.number(0, v, SCPI_UNIT_HZ, 0, 10e9, 1e9))
    of(call).start_hz = v;
  return SCPI_DONE;
}
inline scpi_result start(scpi_call& call)
{
  call.reply_double(of(call).start_hz);
  return SCPI_DONE;
}
inline scpi_result set_stop(scpi_call& call)
{
  double v;
  if (call.number(0, v, SCPI_UNIT_HZ, 0, 10e9, 2e9))
    of(call).stop_hz = v;
  return SCPI_DONE;
}
inline scpi_result stop(scpi_call& call)
{
  call.reply_double(of(call).stop_hz);
  return SCPI_DONE;
}
inline scpi_result set_power(scpi_call& call)
{
  double v;
  if (call.number(0, v, SCPI_UNIT_DBFS, -100, 0, -10))
    of(call).power_dbfs[call.suffix[0]] = v;
  return SCPI_DONE;
}
inline scpi_result power(scpi_call& call)
{
  call.reply_double(of(call).power_dbfs[call.suffix[0]]);
  return SCPI_DONE;
}
inline scpi_result set_delay(scpi_call& call)
{
  double v;
  if (call.number(0, v, SCPI_UNIT_S, -1, 1, 0))
    of(call).delay_s = v;
  return SCPI_DONE;
}
inline scpi_result delay(scpi_call& call)
{
  call.reply_double(of(call).delay_s);
  return SCPI_DONE;
}
inline scpi_result set_marker(scpi_call& call)
{
  bool on;
  if (call.boolean(0, on))
    of(call).marker_on[call.suffix[0]][call.suffix[1]] = on;
  return SCPI_DONE;
}
inline scpi_result marker(scpi_call& call)
{
  call.reply_integer(call.suffix[0]);
  call.reply_integer(call.suffix[1]);
  call.reply_boolean(of(call).marker_on[call.suffix[0]][call.suffix[1]]);
  return SCPI_DONE;
}
inline const char* const formats[] = {"ASCii", "REAL", nullptr};
inline scpi_result set_format(scpi_call& call)
{
  int f;
  // Preset for when the second parameter is left out: REAL alone after REAL,64 brings the width
  // back to 32.
  int64_t bits = 32;
  if (!call.mnemonic(0, f, formats))
    return SCPI_DONE;
  if (call.parameter_count > 1 && !call.integer(1, bits, 32, 64, 32))
    return SCPI_DONE;
  // Only the two exact sizes pass; 48 lies between the limits above and is turned down here.
  // Nothing has been stored yet, so a refused width leaves the old format whole.
  if (bits != 32 && bits != 64)
  {
    call.error(SCPI_ILLEGAL_PARAMETER_VALUE, "REAL,32 or REAL,64");
    return SCPI_DONE;
  }
  of(call).format = f;
  of(call).format_bits = (int)bits;
  return SCPI_DONE;
}
inline scpi_result format(scpi_call& call)
{
  call.reply_mnemonic(formats[of(call).format]);
  // Index 1 is REAL in formats; ASCii replies with its name alone, without a width.
  if (of(call).format == 1)
    call.reply_integer(of(call).format_bits);
  return SCPI_DONE;
}
inline const char* const traces[] = {"TRACe#", "MARKer#", nullptr};
inline scpi_result which(scpi_call& call)
{
  int choice, suffix;
  // choice is the index of the matched pattern, so MARKer3 gives choice 1 and suffix 3, and both
  // go back into the reply.
  if (call.mnemonic(0, choice, traces, &suffix))
    call.reply_mnemonic(traces[choice], suffix);
  return SCPI_DONE;
}
inline scpi_result set_name(scpi_call& call)
{
  const char* text;
  if (call.string(0, text))
    of(call).graph_name[call.suffix[0]] = text;
  return SCPI_DONE;
}
inline scpi_result name(scpi_call& call)
{
  call.reply_string(of(call).graph_name[call.suffix[0]].c_str());
  return SCPI_DONE;
}
inline scpi_result set_block(scpi_call& call)
{
  const unsigned char* data;
  size_t n;
  // The length is passed on because the data may hold zero bytes, which would end a C string
  // early.
  if (call.block(0, data, n))
    of(call).block.assign((const char*)data, n);
  return SCPI_DONE;
}
inline scpi_result block(scpi_call& call)
{
  call.reply_block(of(call).block.data(), of(call).block.size());
  return SCPI_DONE;
}
// TEST:BIG? n: a block of n bytes, each its index's low byte.
inline scpi_result big(scpi_call& call)
{
  int64_t n;
  if (!call.integer(0, n, 0, 1ll << 30, 0))
    return SCPI_DONE;
  // A null return skips the fill. The bytes repeat every 256, so at[255] is 255 and at[256] is 0
  // again.
  if (unsigned char* at = call.reply_block_space((size_t)n))
    for (int64_t i = 0; i < n; i++)
      at[i] = (unsigned char)i;
  return SCPI_DONE;
}
// TEST:WAIT n: done on the n-th call.
inline scpi_result wait(scpi_call& call)
{
  int64_t n;
  // The parameter is read on pass 0 only; later passes rely on call.state, which carries the count
  // between calls.
  if (call.passes == 0 && !call.integer(0, n, 0, 1000, 0))
    return SCPI_DONE;
  if (call.passes == 0)
    call.state = (uint64_t)n;
  // With n = 2 the result is pending at passes 0 and 1 and done at passes 2; with n = 0 it is done
  // at once.
  return call.passes < (int)call.state ? SCPI_PENDING : SCPI_DONE;
}
inline scpi_result numbers(scpi_call& call)
{
  for (double v :
       {1e9, 0.1, 1.0 / 3, -2.5e-12, 1e300, (double)NAN, (double)INFINITY, -(double)INFINITY})
    call.reply_double(v);
  // Floats have their own reply call: 0.1f widened to double is about 0.10000000149, so the two
  // calls are not interchangeable.
  for (float v : {0.1f, -93.25f, 1.0f / 3, 1e-5f})
    call.reply_float(v);
  return SCPI_DONE;
}
inline scpi_result fail(scpi_call& call)
{
  // The failure travels through call.error; the return value still says the command has ended.
  call.error(SCPI_SETTINGS_CONFLICT, "start above stop");
  return SCPI_DONE;
}
inline scpi_result identify(scpi_call& call)
{
  call.reply_text("Qev,Test,0,1.0");
  return SCPI_DONE;
}
inline scpi_result count(scpi_call& call)
{
  // Raised here alone, so it counts runs of TEST:COUNt and not of the other commands.
  of(call).commands_run++;
  return SCPI_DONE;
}
// Each call while busy uses up one pass: busy_passes = 2 answers false, false, then true. The test
// is for exactly 0, so the count must not start negative.
inline bool complete(int, void* context)
{
  test_instrument& t = *(test_instrument*)context;
  if (t.busy_passes == 0)
    return true;
  t.busy_passes--;
  return false;
}
}  // namespace test_commands

inline void add_test_commands(scpi_table& table)
{
  using namespace test_commands;
  table.operations_complete = complete;
  table.add("[:SENSe]:FREQuency:STARt", set_start, 1, 1);
  table.add("[:SENSe]:FREQuency:STARt?", start);
  table.add("[:SENSe]:FREQuency:STOP", set_stop, 1, 1);
  table.add("[:SENSe]:FREQuency:STOP?", stop);
  // Bracketed nodes may be left out and the capitals are the short form, so SOUR2:POW -20 reaches
  // set_power with suffix 2 and sets power_dbfs[2]. The last argument is the suffix's lowest and
  // highest value.
  table.add("[:SOURce#]:POWer[:LEVel][:IMMediate][:AMPLitude]", set_power, 1, 1, {{1, 2}});
  table.add("[:SOURce#]:POWer[:LEVel][:IMMediate][:AMPLitude]?", power, 0, 0, {{1, 2}});
  table.add("TRIGger[:SEQuence]:DELay", set_delay, 1, 1);
  table.add("TRIGger[:SEQuence]:DELay?", delay);
  // One pair for each # mark, in the order of the marks: CALCulate first, then MARKer, as
  // set_marker reads suffix[0] and suffix[1].
  table.add("CALCulate#:MARKer#[:STATe]", set_marker, 1, 1, {{1, 8}, {1, 4}});
  table.add("CALCulate#:MARKer#[:STATe]?", marker, 0, 0, {{1, 8}, {1, 4}});
  // One or two parameters, which is why set_format looks at parameter_count before it reads the
  // second.
  table.add("FORMat[:DATA]", set_format, 1, 2);
  table.add("FORMat[:DATA]?", format);
  table.add("TEST:WHICh?", which, 1, 1);
  table.add("GRAPh#:NAME", set_name, 1, 1, {{1, 16}});
  table.add("GRAPh#:NAME?", name, 0, 0, {{1, 16}});
  table.add("TEST:BLOCk", set_block, 1, 1);
  table.add("TEST:BLOCk?", block);
  table.add("TEST:BIG?", big, 1, 1);
  table.add("TEST:WAIT", wait, 1, 1);
  table.add("TEST:NUMBers?", numbers);
  table.add("TEST:FAIL", fail);
  table.add("TEST:COUNt", count);
  table.add("*IDN?", identify);
}
