/*
 * Converts a command's parsed parameters into checked values for its handler and formats the
 * handler's results as SCPI reply text. The accessors test presence, then type, then value, and
 * stop at the first failure with the error queued through the session and the output argument
 * unwritten. The reply methods build or measure their text first, then ask the session for exactly
 * that much space; when they get none they write nothing. Choices in SCPI notation go through one
 * splitter, so parsing and replying agree on the short form.
 */
#include "scpi/scpi_call.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scpi/scpi_error.h"
#include "scpi/scpi_session.h"

namespace {
// Indexed by scpi_unit, so the order must follow that enum.
const char* const unit_names[] = {"", "HZ", "S", "DB", "DBFS", "V", "DEG", "PCT"};

struct multiplier
{
  const char* prefix;
  int power;
};
// A prefix must match in its full length, so M and MA cannot be confused and the order of the
// entries is free.
const multiplier multipliers[] = {{"EX", 18}, {"PE", 15}, {"T", 12},  {"G", 9},
                                  {"MA", 6},  {"K", 3},   {"M", -3},  {"U", -6},
                                  {"N", -9},  {"P", -12}, {"F", -15}, {"A", -18}};

// The power of ten a suffix gives in unit: false when it is not that unit's.
bool suffix_power(const char* suffix, scpi_unit unit, int& power)
{
  const char* base = unit_names[unit];
  power = 0;
  if (strcmp(suffix, base) == 0)
    return true;
  // Decibels, degrees and percent take only their bare name.
  if (unit != SCPI_UNIT_HZ && unit != SCPI_UNIT_S && unit != SCPI_UNIT_V)
    return false;
  // By IEEE 488.2, MHZ is mega-hertz (M alone is milli).
  if (unit == SCPI_UNIT_HZ && strcmp(suffix, "MHZ") == 0)
  {
    power = 6;
    return true;
  }
  // KHZ has length 3 and ends in the base HZ, which leaves the one-letter prefix K and so the
  // power 3.
  size_t n = strlen(suffix), b = strlen(base);
  if (n <= b || strcmp(suffix + n - b, base) != 0)
    return false;
  for (const multiplier& m : multipliers)
    if (strlen(m.prefix) == n - b && strncmp(suffix, m.prefix, n - b) == 0)
    {
      power = m.power;
      return true;
    }
  return false;
}

// The number times 10^power, converted from its decimal text at once so that "1.2 GHZ" is
// exactly the double nearest 1.2e9.
double scaled(const scpi_parameter& p, int power)
{
  if (power == 0)
    return p.number;
  // strtod does not read the #H, #Q and #B forms, so their parsed value is multiplied instead.
  if (p.text[0] == '#')
    return p.number * pow(10.0, power);
  // At most 300 characters are copied and the snprintf below adds up to 20 with its NUL, which
  // just fills the 320.
  char text[320];
  size_t n = p.length < 300 ? p.length : 300;
  memcpy(text, p.text, n);
  text[n] = 0;
  // The sent exponent is cut off and added to the suffix's power: 1.5E3 with KHZ becomes 1.5E6.
  char* e = strpbrk(text, "Ee");
  int exponent = 0;
  if (e)
  {
    exponent = atoi(e + 1);
    *e = 0;
  }
  snprintf(text + strlen(text), 20, "E%d", exponent + power);
  return strtod(text, nullptr);
}

bool is_word(const scpi_parameter& p, const char* short_form, const char* long_form)
{
  return p.type == SCPI_DATA_CHARACTER &&
         scpi_mnemonic_matches(p.text, (int)p.length, short_form, long_form);
}

// A choice in SCPI notation split into its forms: "TRACe#" gives TRAC, TRACE and a suffix.
struct choice_forms
{
  char short_form[SCPI_MNEMONIC_MAX + 1];
  char long_form[SCPI_MNEMONIC_MAX + 1];
  bool suffix;
};

choice_forms forms_of(const char* choice)
{
  // Zeroed, so both forms end in NUL even when the loop stops at SCPI_MNEMONIC_MAX characters.
  choice_forms f{};
  int s = 0, l = 0;
  for (const char* c = choice; *c && l < SCPI_MNEMONIC_MAX; c++)
  {
    if (*c == '#')
    {
      f.suffix = true;
      break;
    }
    bool lower = *c >= 'a' && *c <= 'z';
    f.long_form[l++] = lower ? (char)(*c - 'a' + 'A') : *c;
    // Anything but a lower-case letter, digits included, belongs to both forms.
    if (!lower)
      f.short_form[s++] = *c;
  }
  return f;
}
// The parameter at index when it was sent and is of type; otherwise the error is queued.
const scpi_parameter* sent_parameter(scpi_call& call, int index, scpi_data_type type)
{
  if (index >= call.parameter_count)
  {
    call.error(SCPI_MISSING_PARAMETER);
    return nullptr;
  }
  if (call.parameters[index].type != type)
  {
    call.error(SCPI_DATA_TYPE_ERROR);
    return nullptr;
  }
  return &call.parameters[index];
}
}  // namespace

bool scpi_call::number(int index, double& value, scpi_unit unit, double min, double max, double def)
{
  if (index >= parameter_count)
  {
    error(SCPI_MISSING_PARAMETER);
    return false;
  }
  const scpi_parameter& p = parameters[index];
  // The three words are tried before the type check, and their values are returned without a range
  // test. Any other word ends as a data type error.
  if (is_word(p, "MIN", "MINIMUM"))
    value = min;
  else if (is_word(p, "MAX", "MAXIMUM"))
    value = max;
  else if (is_word(p, "DEF", "DEFAULT"))
    value = def;
  else if (p.type != SCPI_DATA_NUMBER)
  {
    error(SCPI_DATA_TYPE_ERROR);
    return false;
  }
  else
  {
    int power = 0;
    if (p.suffix[0] && unit == SCPI_UNIT_NONE)
    {
      error(SCPI_SUFFIX_NOT_ALLOWED);
      return false;
    }
    if (p.suffix[0] && !suffix_power(p.suffix, unit, power))
    {
      error(SCPI_INVALID_SUFFIX);
      return false;
    }
    double v = scaled(p, power);
    // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
    if (!(v >= min && v <= max))
    {
      error(SCPI_DATA_OUT_OF_RANGE);
      return false;
    }
    value = v;
  }
  return true;
}

bool scpi_call::integer(int index, int64_t& value, int64_t min, int64_t max, int64_t def)
{
  if (index < parameter_count)
  {
    const scpi_parameter& p = parameters[index];
    // The words are answered here in int64_t, because number() would pass the bounds through a
    // double, which holds every integer exactly only up to 2^53.
    bool is_min = is_word(p, "MIN", "MINIMUM"), is_max = is_word(p, "MAX", "MAXIMUM");
    if (is_min || is_max || is_word(p, "DEF", "DEFAULT"))
    {
      value = is_min ? min : is_max ? max : def;
      return true;
    }
  }
  double v;
  // Also queues the error for a missing parameter. The limits lie just inside int64_t's range of
  // about 9.22e18, so llround cannot overflow.
  if (!number(index, v, SCPI_UNIT_NONE, -9.2e18, 9.2e18, 0))
    return false;
  int64_t rounded = (int64_t)llround(v);
  // The range applies after rounding: with max 10, 10.4 is accepted, while 10.5 becomes 11 and is
  // refused.
  if (rounded < min || rounded > max)
  {
    error(SCPI_DATA_OUT_OF_RANGE);
    return false;
  }
  value = rounded;
  return true;
}

bool scpi_call::boolean(int index, bool& value)
{
  if (index >= parameter_count)
  {
    error(SCPI_MISSING_PARAMETER);
    return false;
  }
  const scpi_parameter& p = parameters[index];
  if (p.type == SCPI_DATA_CHARACTER)
  {
    if (is_word(p, "ON", "ON"))
      value = true;
    else if (is_word(p, "OFF", "OFF"))
      value = false;
    else
    {
      error(SCPI_ILLEGAL_PARAMETER_VALUE);
      return false;
    }
    return true;
  }
  if (p.type != SCPI_DATA_NUMBER)
  {
    error(SCPI_DATA_TYPE_ERROR);
    return false;
  }
  if (p.suffix[0])
  {
    error(SCPI_SUFFIX_NOT_ALLOWED);
    return false;
  }
  // Halves round away from zero: 0.4 is off, 0.5 and -0.5 are on.
  value = std::round(p.number) != 0;
  return true;
}

bool scpi_call::string(int index, const char*& text)
{
  const scpi_parameter* sent = sent_parameter(*this, index, SCPI_DATA_STRING);
  if (!sent)
    return false;
  const scpi_parameter& p = *sent;
  // The handler gets a C string, which an embedded NUL would cut short unnoticed.
  if (memchr(p.text, 0, p.length))
  {
    error(SCPI_INVALID_STRING_DATA);
    return false;
  }
  // Points at the parameter's own text, not at a copy.
  text = p.text;
  return true;
}

bool scpi_call::mnemonic(int index, int& value, const char* const* choices, int* suffix)
{
  const scpi_parameter* sent = sent_parameter(*this, index, SCPI_DATA_CHARACTER);
  if (!sent)
    return false;
  const scpi_parameter& p = *sent;
  // The sent word without its trailing digits, for choices that take a suffix.
  int stem = (int)p.length;
  // TRACE12 has length 7 and stem 5.
  while (stem > 0 && p.text[stem - 1] >= '0' && p.text[stem - 1] <= '9')
    stem--;
  for (int i = 0; choices[i]; i++)
  {
    choice_forms f = forms_of(choices[i]);
    // Nine digits still fit in an int; a longer suffix could overflow atoi, so it counts as no
    // match.
    if (f.suffix && p.length - stem > 9)
      continue;
    // A choice without '#' is compared with the whole word, digits included.
    int n = f.suffix ? stem : (int)p.length;
    if (!scpi_mnemonic_matches(p.text, n, f.short_form, f.long_form))
      continue;
    value = i;
    // Also 1 when the matched choice takes no suffix.
    if (suffix)
      *suffix = (f.suffix && n < (int)p.length) ? atoi(p.text + n) : 1;
    return true;
  }
  error(SCPI_ILLEGAL_PARAMETER_VALUE);
  return false;
}

bool scpi_call::block(int index, const unsigned char*& data, size_t& length)
{
  const scpi_parameter* sent = sent_parameter(*this, index, SCPI_DATA_BLOCK);
  if (!sent)
    return false;
  const scpi_parameter& p = *sent;
  data = (const unsigned char*)p.text;
  length = p.length;
  return true;
}

void scpi_call::error(int code, const char* detail)
{
  session->error(code, detail);
}

// Copies n finished bytes without a terminator; without reply space the value is dropped.
static void reply_printf(scpi_session& s, const char* text, int n)
{
  if (char* at = s.reply_space((size_t)n))
    memcpy(at, text, (size_t)n);
}

void scpi_call::reply_integer(int64_t value)
{
  char text[32];
  reply_printf(*session, text, snprintf(text, sizeof text, "%" PRId64, value));
}

// SCPI's stand-ins for what is not a number: 9.91E37 not a number, +-9.9E37 infinity. The
// text's length, or -1 for a finite value.
static int not_finite_text(char* text, size_t size, double value)
{
  if (std::isnan(value))
    return snprintf(text, size, "9.91E+37");
  if (std::isinf(value))
    return snprintf(text, size, value > 0 ? "9.9E+37" : "-9.9E+37");
  return -1;
}

void scpi_call::reply_double(double value)
{
  char text[40];
  int n = not_finite_text(text, sizeof text, value);
  if (n < 0)
  {
    // %g with the digits the shortest exact form needs, but at least 15, so 1e9 reads
    // 1000000000 and 0.1 reads 0.1, and every value reads back as the same double.
    char shortest[40];
    char* end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    int digits = 0;
    bool leading = true;
    // Counts the significant digits, leaving out sign, point, leading zeros and exponent: 0.001
    // counts 1 and prints with %.15g, 0.30000000000000004 counts 17 and prints with %.17g.
    for (char* c = shortest; c < end && *c != 'e'; c++)
    {
      if (*c < '0' || *c > '9')
        continue;
      leading = leading && *c == '0';
      if (!leading)
        digits++;
    }
    n = snprintf(text, sizeof text, "%.*g", digits > 15 ? digits : 15, value);
  }
  reply_printf(*session, text, n);
}

void scpi_call::reply_float(float value)
{
  char text[40];
  int n = not_finite_text(text, sizeof text, value);
  // to_chars writes no NUL, so the length comes from its end pointer. Its float overload gives 0.1
  // for 0.1f, where the widened double would need many more digits.
  if (n < 0)
    n = (int)(std::to_chars(text, text + sizeof text, value).ptr - text);
  reply_printf(*session, text, n);
}

void scpi_call::reply_boolean(bool value)
{
  reply_printf(*session, value ? "1" : "0", 1);
}

void scpi_call::reply_string(const char* text)
{
  // Starts with the two outer quotes and counts an inner quote twice: a"b needs 6 bytes. The copy
  // below must write exactly this many.
  size_t n = 2;
  for (const char* c = text; *c; c++)
    n += *c == '"' ? 2 : 1;
  char* at = session->reply_space(n);
  if (!at)
    return;
  *at++ = '"';
  for (const char* c = text; *c; c++)
  {
    *at++ = *c;
    if (*c == '"')
      *at++ = '"';
  }
  *at = '"';
}

void scpi_call::reply_mnemonic(const char* choice, int suffix)
{
  choice_forms f = forms_of(choice);
  // The 16 extra bytes hold any int suffix with its sign and the NUL.
  char text[SCPI_MNEMONIC_MAX + 16];
  int n = suffix ? snprintf(text, sizeof text, "%s%d", f.short_form, suffix)
                 : snprintf(text, sizeof text, "%s", f.short_form);
  reply_printf(*session, text, n);
}

void scpi_call::reply_text(const char* text)
{
  reply_printf(*session, text, (int)strlen(text));
}

unsigned char* scpi_call::reply_block_space(size_t length)
{
  // For length 1024, d is 4 and the header reads #41024. The buffers fit even a 20-digit length:
  // '#', two digits of count, 20 digits and the NUL make 24.
  char header[24];
  char digits[21];
  int d = snprintf(digits, sizeof digits, "%zu", length);
  int h = snprintf(header, sizeof header, "#%d%s", d, digits);
  // A length past the bound (or one that would wrap with the header) is refused as too long.
  char* at = session->reply_space(length > SCPI_REPLY_MAX ? length : (size_t)h + length);
  if (!at)
    return nullptr;
  // The header already announces length bytes, so the caller has to fill all of them.
  memcpy(at, header, (size_t)h);
  return (unsigned char*)at + h;
}

void scpi_call::reply_block(const void* data, size_t length)
{
  if (unsigned char* at = reply_block_space(length))
    memcpy(at, data, length);
}
