/*
 * Reads tokens from a readstream one character at a time and pushes back whatever does not belong
 * to the token, so the next reader starts exactly behind it. Readers that find bad input print a
 * message and call parse_error, which shows the surrounding text and does not return. Push-back
 * also covers end-of-file results, which lets the loops treat them like characters.
 */
#include "core/parse_support.h"

#include "util/exit_status.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

static bool is_whitespace(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int skip_whitespace_and_comments(readstream& rs)
{
  for (;;)
  {
    int c;
    do
      c = rs.getchars();
    while (is_whitespace(c));
    rs.ungetchar();

    int first = rs.getchars();
    if (first != '/')
    {
      rs.ungetchar();
      return first;
    }
    int second = rs.getchars();
    if (second == '/')
    {
      do
        c = rs.getchars();
      while (c != '\n' && c != -1);
      // Pushing back the newline or end of file lets the next round handle it as whitespace or as
      // the final result.
      rs.ungetchar();
      continue;
    }
    if (second == '*')
    {
      int previous = 0;
      for (;;)
      {
        c = rs.getchars();
        if (c == -1)
        {
          rs.ungetchar();
          break;
        }
        if (previous == '*' && c == '/')
          break;
        previous = c;
      }
      continue;
    }
    // A slash that opens no comment is significant: both characters go back and the slash is
    // returned.
    rs.ungetchar();
    rs.ungetchar();
    return first;
  }
}

// Compares no further than the keyword, so "ad" also matches the start of "adc". The caller must
// try longer keywords first where one begins another.
bool matchString(readstream& rs, const char* keyword)
{
  if (!keyword)
  {
    printf("Null pointer in matchString in parse_support!\n");
    parse_error(rs);
  }
  int count = 0;
  for (const char* k = keyword; *k; k++)
  {
    int c = rs.getchars();
    count++;
    if (c != (unsigned char)*k)
    {
      // The count includes the character that differed, so the stream is back where it was.
      rs.ungetchars(count);
      return false;
    }
  }
  return true;
}

std::string readQuotedString(readstream& rs, bool escaped)
{
  int c = rs.getchars();
  if (c != '"')
  {
    rs.ungetchar();
    printf("Expecting quoted string.\n");
    parse_error(rs);
  }
  const int capacity = escaped ? 2000 : 200;
  std::string text;
  for (;;)
  {
    c = rs.getchars();
    if (c == '"' || c == -1 || (!escaped && c == '\n'))
      break;
    if (escaped && c == '\\')
    {
      c = rs.getchars();
      if (c == -1)
        break;
    }
    // One below capacity is the limit. In the simple form the 200th character fails, and pushing
    // back 199 + 1 characters returns to just behind the opening quote.
    if ((int)text.size() == capacity - 1)
    {
      // A value longer than the ring cannot be pushed back whole; the report then starts at
      // the character that did not fit.
      rs.ungetchars(escaped ? 1 : (int)text.size() + 1);
      printf("Size exceeded in readQuotedString in parse_support\n");
      parse_error(rs);
    }
    text.push_back((char)c);
  }
  // The loop also ends on end of file or, in the simple form, a newline; rereading the last result
  // sends those cases to the error.
  rs.ungetchar();
  if (rs.getchars() != '"')
  {
    printf("Problem reading terminating quote.\n");
    parse_error(rs);
  }
  return text;
}

static int skip_blanks(readstream& rs)
{
  int c;
  do
    c = rs.getchars();
  while (c == ' ' || c == '\t');
  return c;
}

int64_t readLong(readstream& rs)
{
  int c = skip_blanks(rs);
  bool negative = c == '-';
  if (negative)
    c = rs.getchars();
  char digits[100];
  int n = 0;
  // Stopping at 99 digits leaves room for the terminating zero.
  while (c >= '0' && c <= '9' && n < 99)
  {
    digits[n++] = (char)c;
    c = rs.getchars();
  }
  rs.ungetchar();
  digits[n] = 0;
  if (n == 0)
  {
    printf("Invalid integer!\n");
    parse_error(rs);
  }
  // The sign is kept apart, so strtol clamps a huge number to the largest long, which can be
  // negated without overflow.
  int64_t value = strtol(digits, nullptr, 10);
  return negative ? -value : value;
}

// Keeps the low 32 bits without a range check: 4294967295 reads as -1.
int32_t readInt(readstream& rs)
{
  return (int32_t)(uint32_t)(uint64_t)readLong(rs);
}

float readFloat(readstream& rs)
{
  static const char* const runs[] = {"-", "0123456789", ".", "0123456789", "eE", "0123456789"};
  char text[100];
  int n = 0;
  int c = skip_blanks(rs);
  rs.ungetchar();
  // Takes as many characters as fit each run in turn, possibly none: "-2.5e3" is split into -, 2,
  // ., 5, e and 3 and gives -2500.
  for (const char* run : runs)
  {
    for (;;)
    {
      c = rs.getchars();
      // Zero must be excluded because strchr would find it as the string's terminator.
      if (c <= 0 || !strchr(run, c) || n == 99)
      {
        rs.ungetchar();
        break;
      }
      text[n++] = (char)c;
    }
  }
  text[n] = 0;
  auto is_e = [](char ch) {
    return ch == 'e' || ch == 'E';
  };
  // The runs alone would accept an empty text, "-", "." or "e5"; a number must have something
  // other than an exponent after its sign or leading point.
  bool valid;
  if (n == 0)
    valid = false;
  else if (text[0] == '-')
    valid = n >= 2 && !is_e(text[1]) && (text[1] != '.' || (n >= 3 && !is_e(text[2])));
  else if (text[0] == '.')
    valid = n >= 2 && !is_e(text[1]);
  else
    valid = !is_e(text[0]);
  if (!valid)
  {
    printf("Invalid floating point number \"%s\"!\n", text);
    parse_error(rs);
  }
  return (float)strtod(text, nullptr);
}

void parse_error(readstream& rs)
{
  char cwd[1000];
  if (!getcwd(cwd, sizeof cwd))
    cwd[0] = 0;
  printf(
      "\n\n%s/%s:%d: error :\nParse error was on the line above, see further above for more "
      "detail.\n\n",
      cwd, rs.name, rs.line);
  printf("Text leading up to the error:\n\n");
  // The count includes the boundary, so printing one character fewer brings the stream back to the
  // error, where the following text begins.
  int examined = rs.back_to_line_start();
  for (int i = 0; i < examined - 1; i++)
    putchar(rs.getchars());
  printf("\n\n");
  printf("Following text is:\n\n");
  for (int printed = 0; printed < 100;)
  {
    int c = rs.getchars();
    if (c == -1)
    {
      printf("\nEOF\n");
      break;
    }
    putchar(c);
    printed++;
    if (c == '\n')
      break;
  }
  printf("\n\n");
  // The abort behind the hook keeps the promise not to return even if the hook does.
  parse_failure_exit(EXIT_CONFIGURATION_SYNTAX);
  abort();
}
