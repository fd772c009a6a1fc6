/*
 * Splits a writable message into units without copying its text. scpi_parser::next builds a
 * unit_reader that shares the parser's position by reference, then reads one header and its
 * parameters, where the first character of each parameter selects the reading function. The
 * results point into the message buffer, so it must outlive them. An error anywhere in a unit
 * moves the position to the end, so the units behind it are not read.
 */
#include "scpi/scpi_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scpi/scpi_error.h"

// IEEE 488.2 white space: the control characters and space, except LF, which ends a message.
static bool is_space(unsigned char c)
{
  // NUL and CR count as white space too, so the CR of a CR LF ending is skipped like a blank.
  return c <= ' ' && c != '\n';
}

static bool is_alpha(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool is_digit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

static char upper(char c)
{
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Longest mantissa by IEEE 488.2 (a device may refuse more digits with -124).
constexpr int MAX_MANTISSA_DIGITS = 255;
constexpr int MAX_EXPONENT_DIGITS = 5;
// Nine digits keep the value within a 32-bit int: 999999999 is below 2147483647.
constexpr int MAX_SUFFIX_DIGITS = 9;

scpi_parser::scpi_parser(char* data, size_t length) : data(data), length(length), position(0) {}

// Just the sent text is converted to upper case, so the forms in the table must be upper case
// already. Lengths must be equal: with the forms VOLT and VOLTAGE, "volt" matches and "VOLTA" does
// not.
bool scpi_mnemonic_matches(const char* sent, int length, const char* short_form,
                           const char* long_form)
{
  for (const char* form : {short_form, long_form})
  {
    if ((int)strlen(form) != length)
      continue;
    int i = 0;
    while (i < length && upper(sent[i]) == form[i])
      i++;
    if (i == length)
      return true;
  }
  return false;
}

namespace {
// The reader of one unit; every function returns 0 or a negative error code.
class unit_reader
{
 public:
  char* data;
  size_t length;
  size_t& at;

  // An LF ends the unit even before length. The string and block readers test at against length
  // instead, because their data may hold an LF.
  bool end() const { return at >= length || data[at] == '\n'; }
  // The 0 given at the end also passes is_space, so code that must tell the end from white space
  // asks end() first.
  unsigned char peek() const { return end() ? 0 : (unsigned char)data[at]; }
  void skip_space()
  {
    while (at < length && is_space((unsigned char)data[at]))
      at++;
  }

  // A character that cannot begin or continue what is expected.
  int bad_character() const
  {
    if (end())
      return SCPI_SYNTAX_ERROR;
    unsigned char c = peek();
    return (c >= 0x7f || c < ' ') ? SCPI_INVALID_CHARACTER : SCPI_SYNTAX_ERROR;
  }

  // A header mnemonic with its numeric suffix.
  int mnemonic(scpi_header_node& node)
  {
    if (!is_alpha(peek()))
      return bad_character();
    size_t start = at;
    while (!end() && (is_alpha(peek()) || is_digit(peek()) || peek() == '_'))
      at++;
    size_t stop = at;
    // Walks back over the trailing digits to split off the suffix: OUTP12 gives the name OUTP and
    // suffix 12, while in A1B the digit stays in the name.
    while (stop > start && is_digit((unsigned char)data[stop - 1]))
      stop--;
    node.name = data + start;
    node.length = (int)(stop - start);
    node.has_suffix = stop < at;
    node.suffix = 1;
    if (node.length > SCPI_MNEMONIC_MAX)
      return SCPI_MNEMONIC_TOO_LONG;
    if (node.has_suffix)
    {
      if (at - stop > MAX_SUFFIX_DIGITS)
        return SCPI_SUFFIX_OUT_OF_RANGE;
      node.suffix = atoi(data + stop);
    }
    return 0;
  }

  int header(scpi_unit_syntax& unit)
  {
    unit.absolute = false;
    unit.common = false;
    unit.query = false;
    unit.node_count = 0;
    if (peek() == '*')
    {
      at++;
      unit.common = true;
      unit.node_count = 1;
      if (int e = mnemonic(unit.nodes[0]))
        return e;
    }
    else
    {
      if (peek() == ':')
      {
        unit.absolute = true;
        at++;
      }
      for (;;)
      {
        // Tested before the node is taken, so a header that is too long never indexes past nodes.
        if (unit.node_count == SCPI_MAX_NODES)
          return SCPI_UNDEFINED_HEADER;
        if (int e = mnemonic(unit.nodes[unit.node_count++]))
          return e;
        if (peek() != ':')
          break;
        at++;
      }
    }
    if (peek() == '?')
    {
      unit.query = true;
      at++;
    }
    // The header must be followed by white space, ';' or the end. "VOLT?5" is therefore an error
    // rather than a query with the parameter 5.
    if (!end() && !is_space(peek()) && peek() != ';')
      return peek() >= 0x7f ? SCPI_INVALID_CHARACTER : SCPI_HEADER_SEPARATOR_ERROR;
    return 0;
  }

  int decimal(scpi_parameter& p)
  {
    size_t start = at;
    if (peek() == '+' || peek() == '-')
      at++;
    int digits = 0;
    while (is_digit(peek()))
      at++, digits++;
    if (peek() == '.')
    {
      at++;
      while (is_digit(peek()))
        at++, digits++;
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass while "." and "+" do
    // not.
    if (digits == 0)
      return SCPI_INVALID_CHARACTER_IN_NUMBER;
    if (digits > MAX_MANTISSA_DIGITS)
      return SCPI_TOO_MANY_DIGITS;
    // An exponent, unless the E begins a suffix (EX, exa).
    if (peek() == 'E' || peek() == 'e')
    {
      // Looks ahead without moving at. In "1E-3" a digit follows and the exponent is read; in
      // "1EX" none does, so at stays on the E and suffix() reads EX.
      size_t e = at + 1;
      if (e < length && (data[e] == '+' || data[e] == '-'))
        e++;
      if (e < length && is_digit((unsigned char)data[e]))
      {
        at = e;
        int exponent_digits = 0;
        while (is_digit(peek()))
          at++, exponent_digits++;
        if (exponent_digits > MAX_EXPONENT_DIGITS)
          return SCPI_EXPONENT_TOO_LARGE;
      }
    }
    p.type = SCPI_DATA_NUMBER;
    p.text = data + start;
    p.length = at - start;
    // The longest text is a sign, 255 digits, a point, an E, a second sign and 5 digits, 264
    // characters in all, so it fits with its NUL. The copy gives strtod a terminated string
    // without writing to the message.
    char text[MAX_MANTISSA_DIGITS + MAX_EXPONENT_DIGITS + 8];
    memcpy(text, p.text, p.length);
    text[p.length] = 0;
    p.number = strtod(text, nullptr);
    // Five exponent digits can still exceed a double: 1E400 becomes infinite and is refused here.
    if (!std::isfinite(p.number))
      return SCPI_EXPONENT_TOO_LARGE;
    return suffix(p);
  }

  int suffix(scpi_parameter& p)
  {
    p.suffix[0] = 0;
    size_t mark = at;
    skip_space();
    if (!is_alpha(peek()))
    {
      // No suffix follows, so the white space passed over is given back and at returns to the end
      // of the number.
      at = mark;
      return 0;
    }
    int n = 0;
    while (is_alpha(peek()))
    {
      // Tested before each letter is stored; p.suffix must hold SCPI_MNEMONIC_MAX letters and the
      // NUL.
      if (n == SCPI_MNEMONIC_MAX)
        return SCPI_SUFFIX_TOO_LONG;
      p.suffix[n++] = upper(data[at++]);
    }
    p.suffix[n] = 0;
    return 0;
  }

  // #H, #Q, #B: an unsigned integer in base 16, 8 or 2.
  int non_decimal(scpi_parameter& p, int base)
  {
    // at is on the base letter here, so the text kept for the parameter begins at the '#'.
    size_t start = at - 1;
    at++;
    uint64_t value = 0;
    int digits = 0;
    for (;; at++, digits++)
    {
      unsigned char c = peek();
      int d = is_digit(c)                            ? c - '0'
              : (upper(c) >= 'A' && upper(c) <= 'F') ? upper(c) - 'A' + 10
                                                     : 99;
      // A digit too large for the base ends the number like any other character. "#B102" reads 10
      // and stops at the 2, which parameters() then reports as a bad separator.
      if (d >= base)
        break;
      // Checks before multiplying, since an unsigned overflow would wrap unnoticed. The bound is
      // exact: the largest 64-bit value is still accepted.
      if (value > (UINT64_MAX - d) / base)
        return SCPI_TOO_MANY_DIGITS;
      value = value * base + d;
    }
    if (digits == 0)
      return SCPI_INVALID_CHARACTER_IN_NUMBER;
    p.type = SCPI_DATA_NUMBER;
    p.text = data + start;
    p.length = at - start;
    // A double holds integers exactly up to 2^53; larger values are rounded.
    p.number = (double)value;
    p.suffix[0] = 0;
    return 0;
  }

  int block(scpi_parameter& p)
  {
    at++;  // '#'
    unsigned char c = peek();
    if (c == 'H' || c == 'h')
      return non_decimal(p, 16);
    if (c == 'Q' || c == 'q')
      return non_decimal(p, 8);
    if (c == 'B' || c == 'b')
      return non_decimal(p, 2);
    if (!is_digit(c))
      return SCPI_INVALID_BLOCK_DATA;
    at++;
    p.type = SCPI_DATA_BLOCK;
    p.suffix[0] = 0;
    p.number = 0;
    if (c == '0')
    {
      // Indefinite length: the rest of the message.
      p.text = data + at;
      p.length = length - at;
      at = length;
      return 0;
    }
    // The first digit tells how many length digits follow: in "#15hello" one digit follows, it
    // gives 5, and the data is "hello".
    int digits = c - '0';
    size_t n = 0;
    for (int i = 0; i < digits; i++, at++)
    {
      if (at >= length || !is_digit((unsigned char)data[at]))
        return SCPI_INVALID_BLOCK_DATA;
      n = n * 10 + (size_t)(data[at] - '0');
    }
    // Compares with the bytes left instead of adding n to at, so the length sent cannot carry the
    // test past the end.
    if (n > length - at)
      return SCPI_INVALID_BLOCK_DATA;
    p.text = data + at;
    p.length = n;
    at += n;
    return 0;
  }

  // A quoted string, decoded in place and ended by a NUL where its closing quote was (or
  // before).
  int string(scpi_parameter& p)
  {
    char quote = data[at++];
    // out is where the next decoded character goes. It never passes at, so writing does not
    // overtake reading. In 'a''b' the pair becomes one quote, b moves down one place, and the
    // length is 3.
    size_t out = at;
    p.text = data + at;
    for (;;)
    {
      if (at >= length)
        return SCPI_INVALID_STRING_DATA;
      char c = data[at++];
      if (c == quote)
      {
        if (at < length && data[at] == quote)
          at++;
        else
          break;
      }
      data[out++] = c;
    }
    p.length = out - (size_t)(p.text - data);
    // The string may itself contain NUL bytes, so length, not this NUL, gives its true extent.
    data[out] = 0;
    p.type = SCPI_DATA_STRING;
    p.suffix[0] = 0;
    p.number = 0;
    return 0;
  }

  int character(scpi_parameter& p)
  {
    size_t start = at;
    while (!end() && (is_alpha(peek()) || is_digit(peek()) || peek() == '_'))
      at++;
    if (at - start > SCPI_MNEMONIC_MAX)
      return SCPI_CHARACTER_DATA_TOO_LONG;
    p.type = SCPI_DATA_CHARACTER;
    p.text = data + start;
    p.length = at - start;
    p.number = 0;
    p.suffix[0] = 0;
    return 0;
  }

  int element(scpi_parameter& p)
  {
    unsigned char c = peek();
    if (is_digit(c) || c == '+' || c == '-' || c == '.')
      return decimal(p);
    if (c == '#')
      return block(p);
    if (c == '\'' || c == '"')
      return string(p);
    if (is_alpha(c))
      return character(p);
    if (c == '(')
      return SCPI_EXPRESSION_NOT_ALLOWED;
    if (c == ',')
      return SCPI_SYNTAX_ERROR;
    return SCPI_INVALID_CHARACTER;
  }

  int parameters(scpi_unit_syntax& unit)
  {
    unit.parameter_count = 0;
    skip_space();
    if (end() || peek() == ';')
      return 0;
    for (;;)
    {
      // Refuses one parameter too many before its place in the array is used.
      if (unit.parameter_count == SCPI_MAX_PARAMETERS)
        return SCPI_PARAMETER_NOT_ALLOWED;
      if (int e = element(unit.parameters[unit.parameter_count++]))
        return e;
      skip_space();
      if (end() || peek() == ';')
        return 0;
      if (peek() != ',')
        return peek() >= 0x7f ? SCPI_INVALID_CHARACTER : SCPI_INVALID_SEPARATOR;
      at++;
      skip_space();
      // A comma promises another parameter, so "1," is an error.
      if (end() || peek() == ';')
        return SCPI_SYNTAX_ERROR;
    }
  }
};
}  // namespace

int scpi_parser::next(scpi_unit_syntax& unit)
{
  unit_reader r{data, length, position};
  r.skip_space();
  // Reached for an empty message and after a closing ';'. An empty unit between two ';' is not the
  // end: header() finds no letter there and reports a syntax error.
  if (r.end())
  {
    position = length;
    return SCPI_PARSE_END;
  }
  int e = r.header(unit);
  if (e == 0)
    e = r.parameters(unit);
  if (e != 0)
  {
    // Moving to the end makes the next call return SCPI_PARSE_END instead of resuming in the
    // middle of a bad unit.
    position = length;
    return e;
  }
  if (r.peek() == ';')
    position++;
  else
    position = length;
  return SCPI_PARSE_UNIT;
}
