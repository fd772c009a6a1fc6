/*
 * Turns the command line into a fabric_bench. The constructor first fills in the default
 * converters, noise, tones and cables, and parse_fabric_options then applies the arguments in
 * order through one parser, whose flags remember whether the default tones and cables have already
 * been dropped. Text is split and range-checked by small readers before it reaches the bench. ADC
 * numbers are compared with the board only after the last argument, because --board may come
 * anywhere. The converter counts and number mappings further up depend on the board alone.
 */
#include "sim/fabric_bench.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The defaults in this text are typed by hand, so a change to the bench's defaults has to be
// repeated here.
const char* const FABRIC_OPTIONS_USAGE =
    "  --board RFSoC4x2|ZCU111   which converters exist (default RFSoC4x2)\n"
    "  --adc-rate MHZ            ADC rate until the synthesizers are programmed (4915.2)\n"
    "  --dac-rate MHZ            DAC rate likewise (4915.2)\n"
    "  --noise ADC:DBFS_PER_HZ   noise density of an ADC, or all:DBFS_PER_HZ (-150)\n"
    "  --tone ADC:MHZ:DBFS       a test tone (default ADC 2 at 1200 MHz -10 dBFS and 3600 MHz\n"
    "                            -30 dBFS)\n"
    "  --cable ADC:NS            the looped-back DAC's cable to an ADC (default 0:2, 1:50)\n"
    "  --loopback-loss DB        the looped-back DAC's loss to every cabled ADC (10)\n"
    "  --harmonic ADC:ORDER:DBC  a harmonic of every signal the ADC sees (none)\n"
    "  --fft-size F              bins per spectrum the design delivers (32768)\n"
    "  --points-per-clock J      ADC and DAC samples per fabric clock (8)\n"
    "  --fft-engine simulate|fast  simulate computes each run as it starts; fast serves it at\n"
    "                            once from spectra computed ahead, as the hardware's speed\n"
    "                            (simulate)\n"
    "ADC is a software number; --tone, --cable and --harmonic are repeatable and replace their\n"
    "defaults.\n";

// The member initialisers have already set tone_count to 0 when the body runs. Tones and harmonics
// beyond their counts stay unset and must not be read.
fabric_bench::fabric_bench()
{
  for (int i = 0; i < FABRIC_MAX_ADCS; i++)
  {
    noise_dbfs_per_hz[i] = FABRIC_DEFAULT_NOISE;
    cabled[i] = false;
    cable_ns[i] = 0;
  }
  cabled[0] = cabled[1] = true;
  cable_ns[0] = FABRIC_DEFAULT_CABLE_A_NS;
  cable_ns[1] = FABRIC_DEFAULT_CABLE_B_NS;
  for (const fabric_tone& t : FABRIC_DEFAULT_TONES)
    tones[tone_count++] = t;
}

int fabric_adc_count(fabric_board board)
{
  return board == fabric_board::rfsoc4x2 ? 4 : 8;
}

int fabric_dac_count(fabric_board board)
{
  return board == fabric_board::rfsoc4x2 ? 2 : 8;
}

int fabric_adc_hw(fabric_board board, int sw)
{
  return board == fabric_board::rfsoc4x2 ? 3 - sw : sw;
}

// The mapping is its own inverse, so one function serves both directions: on the RFSoC4x2 software
// 1 gives 3 - 1 = 2, and 2 gives 1 again.
int fabric_adc_sw(fabric_board board, int hw)
{
  return fabric_adc_hw(board, hw);
}

int fabric_loopback_dac(fabric_board board)
{
  return board == fabric_board::rfsoc4x2 ? 0 : 1;
}

namespace {

// Splits "a:b:c" into exactly count fields.
bool split_fields(const char* text, char fields[][64], int count)
{
  int n = 0, length = 0;
  // The terminating zero closes a field just as a colon does, so the loop has no condition of its
  // own. "2:1200:-10" closes its third field at the zero and leaves n at 3.
  for (const char* p = text;; p++)
  {
    if (*p == ':' || *p == 0)
    {
      // One field too many is caught here, before fields[n] would lie past the array.
      if (n == count)
        return false;
      fields[n][length] = 0;
      n++;
      length = 0;
      if (*p == 0)
        break;
      continue;
    }
    // Leaves room for the terminating zero in the 64 characters of a field.
    if (length == 63)
      return false;
    // After the last expected field n equals count, so surplus text such as the c of "a:b:c" with
    // count 2 lands in the last field. That does no harm, since the next separator rejects the
    // whole value.
    fields[n < count ? n : count - 1][length++] = *p;
  }
  return n == count;
}

// Accepts text only if strtod consumes all of it, so an empty field or a trailing unit fails. NaN
// needs the isfinite test because it compares false with both limits. On failure *value keeps what
// it had.
bool read_number(const char* text, double low, double high, double* value)
{
  char* end = nullptr;
  double v = strtod(text, &end);
  if (end == text || *end != 0 || !std::isfinite(v) || v < low || v > high)
    return false;
  *value = v;
  return true;
}

bool read_integer(const char* text, long low, long high, int* value)
{
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // A number too large for long comes back as the nearest limit of long, which the range test then
  // rejects.
  if (end == text || *end != 0 || v < low || v > high)
    return false;
  *value = (int)v;
  return true;
}

bool read_adc(const char* text, int* adc)
{
  return read_integer(text, 0, FABRIC_MAX_ADCS - 1, adc);
}

struct parser
{
  fabric_bench* bench;
  char* error;
  int size;
  bool tones_given = false, cables_given = false;

  // Returns false so that callers can write "read || fail" and get the message and the result in
  // one expression.
  bool fail(const char* option, const char* value)
  {
    snprintf(error, size, "Bad value \"%s\" for %s.", value, option);
    return false;
  }

  bool option(const char* name, const char* value)
  {
    fabric_bench& b = *bench;
    char f[3][64];
    if (strcmp(name, "--board") == 0)
    {
      if (strcmp(value, "RFSoC4x2") == 0)
        b.board = fabric_board::rfsoc4x2;
      else if (strcmp(value, "ZCU111") == 0)
        b.board = fabric_board::zcu111;
      else
        return fail(name, value);
      return true;
    }
    if (strcmp(name, "--adc-rate") == 0)
      return read_number(value, 1.0, 20000.0, &b.adc_rate_mhz) || fail(name, value);
    if (strcmp(name, "--dac-rate") == 0)
      return read_number(value, 1.0, 20000.0, &b.dac_rate_mhz) || fail(name, value);
    if (strcmp(name, "--noise") == 0)
    {
      double density;
      int adc;
      if (!split_fields(value, f, 2) || !read_number(f[1], -300.0, 0.0, &density))
        return fail(name, value);
      // Options apply in order: "all" overwrites densities set earlier, and a single ADC given
      // later overrides it.
      if (strcmp(f[0], "all") == 0)
      {
        for (double& d : b.noise_dbfs_per_hz)
          d = density;
        return true;
      }
      if (!read_adc(f[0], &adc))
        return fail(name, value);
      b.noise_dbfs_per_hz[adc] = density;
      return true;
    }
    if (strcmp(name, "--tone") == 0)
    {
      fabric_tone t;
      if (!split_fields(value, f, 3) || !read_adc(f[0], &t.adc) ||
          !read_number(f[1], 0.0, 100000.0, &t.mhz) || !read_number(f[2], -300.0, 40.0, &t.dbfs))
        return fail(name, value);
      // Only the first --tone clears the defaults, and only after its value has parsed; later ones
      // append.
      if (!tones_given)
        b.tone_count = 0;
      tones_given = true;
      if (b.tone_count == FABRIC_MAX_TONES)
      {
        snprintf(error, size, "More than %d tones.", FABRIC_MAX_TONES);
        return false;
      }
      b.tones[b.tone_count++] = t;
      return true;
    }
    if (strcmp(name, "--cable") == 0)
    {
      int adc;
      double ns;
      if (!split_fields(value, f, 2) || !read_adc(f[0], &adc) || !read_number(f[1], 0.0, 1e6, &ns))
        return fail(name, value);
      // The first --cable disconnects every ADC, so the default cables vanish together. Naming an
      // ADC twice keeps the later delay.
      if (!cables_given)
        for (bool& c : b.cabled)
          c = false;
      cables_given = true;
      b.cabled[adc] = true;
      b.cable_ns[adc] = ns;
      return true;
    }
    if (strcmp(name, "--loopback-loss") == 0)
      return read_number(value, -40.0, 300.0, &b.loopback_loss_db) || fail(name, value);
    if (strcmp(name, "--harmonic") == 0)
    {
      fabric_harmonic h;
      if (!split_fields(value, f, 3) || !read_adc(f[0], &h.adc) ||
          !read_integer(f[1], 2, 32, &h.order) || !read_number(f[2], 0.0, 300.0, &h.dbc))
        return fail(name, value);
      if (b.harmonic_count == FABRIC_MAX_HARMONICS)
      {
        snprintf(error, size, "More than %d harmonics.", FABRIC_MAX_HARMONICS);
        return false;
      }
      b.harmonics[b.harmonic_count++] = h;
      return true;
    }
    if (strcmp(name, "--fft-size") == 0)
    {
      int n;
      // A power of two shares no bits with the number below it: 512 & 511 is 0, while 768 & 767 is
      // 512 and is refused.
      if (!read_integer(value, 256, 65536, &n) || (n & (n - 1)) != 0)
        return fail(name, value);
      b.fft_size = n;
      return true;
    }
    if (strcmp(name, "--fft-engine") == 0)
    {
      if (strcmp(value, "simulate") != 0 && strcmp(value, "fast") != 0)
        return fail(name, value);
      b.fast_fft = strcmp(value, "fast") == 0;
      return true;
    }
    if (strcmp(name, "--points-per-clock") == 0)
      return read_integer(value, 1, 16, &b.points_per_clock) || fail(name, value);
    snprintf(error, size, "Unknown option \"%s\".", name);
    return false;
  }

  // Every ADC named must exist on the board chosen (which may come after it).
  bool check_adcs()
  {
    fabric_bench& b = *bench;
    int adcs = fabric_adc_count(b.board);
    int highest = -1;
    for (int i = 0; i < b.tone_count; i++)
      highest = b.tones[i].adc > highest ? b.tones[i].adc : highest;
    for (int i = 0; i < b.harmonic_count; i++)
      highest = b.harmonics[i].adc > highest ? b.harmonics[i].adc : highest;
    // Default cables are left out; only those the user named can be at fault.
    for (int i = adcs; i < FABRIC_MAX_ADCS; i++)
      if (b.cabled[i] && cables_given)
        highest = i > highest ? i : highest;
    if (highest >= adcs)
    {
      snprintf(error, size, "ADC %d does not exist on this board.", highest);
      return false;
    }
    return true;
  }
};

}  // namespace

// Options before a bad one have already changed the bench when this returns false.
bool parse_fabric_options(int argc, char** argv, fabric_bench* bench, char* error, int size)
{
  parser p{bench, error, size};
  for (int i = 0; i < argc; i++)
  {
    const char* name = argv[i];
    const char* value = nullptr;
    char split_name[64];
    // Both "--fft-size=4096" and "--fft-size 4096" work. The split is at the first equals sign,
    // and the name is copied because argv is left unchanged.
    if (const char* equals = strchr(name, '='); equals && strncmp(name, "--", 2) == 0)
    {
      size_t length = (size_t)(equals - name);
      // A name cut to 63 characters matches no option, so it is still reported as unknown.
      if (length >= sizeof split_name)
        length = sizeof split_name - 1;
      memcpy(split_name, name, length);
      split_name[length] = 0;
      name = split_name;
      value = equals + 1;
    }
    else if (i + 1 < argc)
      value = argv[++i];
    else
    {
      snprintf(error, size, "%s needs a value.", name);
      return false;
    }
    if (!p.option(name, value))
      return false;
  }
  return p.check_adcs();
}
