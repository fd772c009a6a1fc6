/*
 * Exercises the text reader from single characters up to whole values and error reports. Each case
 * writes its text to a file, opens a stream on it, calls one reader and then drains the stream to
 * see exactly what was left unread. Draining moves the stream to its end, so it comes last.
 * Readers that fail end the process with status 10, so those calls run in a child and their output
 * is compared. The expected positions rely on a ring of 1024 characters filled in reads of 256.
 */
#include "core/parse_support.h"
#include "tests/app/temp_dir.h"
#include "tests/util/child_process.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// A readstream over a file holding text.
class stream_on
{
 public:
  temp_dir dir;
  std::string path;
  readstream rs;

  explicit stream_on(const std::string& text)
  {
    path = dir.write("input.txt", text);
    open_readstream(rs, path.c_str());
  }
  // The body runs before the members are destroyed, so the file is closed before its temporary
  // directory goes.
  ~stream_on() { fclose(rs.file); }

  std::string rest()
  {
    std::string text;
    // An int keeps byte 0xff (255) apart from the end result -1, which a char could not do.
    for (int c; (c = rs.getchars()) != -1;)
      text.push_back((char)c);
    return text;
  }
  void skip(int n)
  {
    for (int i = 0; i < n; i++)
      rs.getchars();
  }
};

// Letters a to z repeat, so a character tells its position modulo 26 and a shifted result shows
// up. The text has no quote, backslash or newline, so it can stand inside a quoted string.
std::string pattern(int n)
{
  std::string text;
  for (int i = 0; i < n; i++)
    text.push_back((char)('a' + i % 26));
  return text;
}

std::string cwd()
{
  char buffer[1000];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The expected report puts the working directory in front of the path that was given to
// open_readstream.
std::string report_heading(const stream_on& s, int line)
{
  return "\n\n" + cwd() + "/" + s.path + ":" + std::to_string(line) +
         ": error :\nParse error was on the line above, see further above for more detail.\n\n";
}

// Runs a reader call that must fail; returns its output and checks status 10.
std::string failing(const std::function<void()>& call)
{
  // The child takes the exit, leaving the parent free to check the message.
  child_result r = run_in_child(call);
  EXPECT_TRUE(r.exited_with(10)) << r.output;
  return r.output;
}

}  // namespace

TEST(Readstream, ReadsFileLongerThanRingAndCountsLines)
{
  std::string text;
  // Line lengths cycle from 0 to 39 characters, 5950 characters in all with the newlines, so the
  // ring wraps several times and empty lines are included.
  for (int i = 0; i < 300; i++)
    text += pattern(i % 40) + "\n";
  stream_on s(text);
  EXPECT_EQ(s.rest(), text);
  // Counting starts at 1, and 300 newlines bring it to 301.
  EXPECT_EQ(s.rs.line, 301);
  // The end-of-file result that stopped rest() is not counted as a consumed character.
  EXPECT_EQ(s.rs.consumed, (int64_t)text.size());
}

TEST(Readstream, EndOfFileResultsAreTakenBackBeforeCharacters)
{
  stream_on s("ab");
  s.skip(2);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(s.rs.getchars(), -1);
  s.rs.ungetchars(3);
  // A count of 1 means the end was reached with no result left to take back. Three results were
  // returned and three taken back, so the next push-back reaches 'b'.
  EXPECT_EQ(s.rs.eof_count, 1);
  s.rs.ungetchar();
  EXPECT_EQ(s.rs.getchars(), 'b');
  EXPECT_EQ(s.rs.getchars(), -1);
}

TEST(Readstream, PushingBackNewlineRestoresLine)
{
  stream_on s("a\nb");
  s.skip(3);
  EXPECT_EQ(s.rs.line, 2);
  // This takes back 'b' and then the newline, and only the newline lowers the line number.
  s.rs.ungetchars(2);
  EXPECT_EQ(s.rs.line, 1);
  EXPECT_EQ(s.rest(), "\nb");
}

TEST(Readstream, HighBytesAreCharactersNotEndOfFile)
{
  stream_on s(std::string("\xff\x80", 2));
  // Bytes must come back as 0 to 255; a sign-extended 0xff would be mistaken for -1.
  EXPECT_EQ(s.rs.getchars(), 0xff);
  EXPECT_EQ(s.rs.getchars(), 0x80);
  EXPECT_EQ(s.rs.getchars(), -1);
}

TEST(Readstream, PushBackReachesBackAsFarAsTheRing)
{
  std::string text = pattern(3000);
  stream_on s(text);
  s.skip(1500);  // filled to 1536 in 256-byte reads: 36 characters ahead, 988 behind
  std::string out = failing([&] {
    // 1500 - 988 = 512 is the oldest character still held. Reading it moves to 513, so pushing
    // back two would need character 511, which has been overwritten.
    s.rs.ungetchars(988);
    printf("%c|", s.rs.getchars());
    s.rs.ungetchars(2);
  });
  EXPECT_EQ(out, std::string(1, text[512]) + "|Capacity exceeded for readstream::ungetchar()!\n");
}

TEST(Readstream, PushBackBeforeStartOfFileFails)
{
  stream_on s("xyz");
  s.skip(1);
  // The ring has room, but only one character was read, so the second push-back has nothing to
  // return to.
  EXPECT_EQ(failing([&] { s.rs.ungetchars(2); }),
            "Capacity exceeded for readstream::ungetchar()!\n");
}

TEST(Readstream, MissingFileEndsWithStatus10)
{
  readstream rs;
  EXPECT_EQ(failing([&] { open_readstream(rs, "/nonexistent/qev.config"); }),
            "Can't open input stream \"/nonexistent/qev.config\".\n");
}

TEST(SkipWhitespaceAndComments, Cases)
{
  struct
  {
    const char* text;
    int next;
    const char* rest;
  } cases[] = {
      {" \t\r\n x", 'x', "x"},
      {"// c /* x\ny", 'y', "y"},
      {"/* a // b */z", 'z', "z"},
      {"/* a\n b\n */ z", 'z', "z"},
      {"/*/ x */y", 'y', "y"},
      {"/** x **/y", 'y', "y"},
      {"/*a*/ // b\n /*c*/\n\tk", 'k', "k"},
      {"/* never closed\n config", -1, ""},
      {"// to the end", -1, ""},
      {"/x", '/', "/x"},
      {"/", '/', "/"},
      {"  ", -1, ""},
      {"", -1, ""},
  };
  for (const auto& c : cases)
  {
    stream_on s(c.text);
    EXPECT_EQ(skip_whitespace_and_comments(s.rs), c.next) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
}

TEST(SkipWhitespaceAndComments, EndOfFileInsideCommentLeavesNoEndOfFileResultBehind)
{
  stream_on s("x /* open");
  s.skip(1);
  EXPECT_EQ(skip_whitespace_and_comments(s.rs), -1);
  EXPECT_EQ(s.rs.eof_count, 1);
  // The eight characters from the space to the 'n' all come back, which works only if no
  // end-of-file result is pending and would use up one of the eight.
  s.rs.ungetchars(8);
  EXPECT_EQ(s.rest(), " /* open");
}

TEST(SkipWhitespaceAndComments, HundredThousandCommentOpeners)
{
  // Block comments do not nest: the first closer ends them all.
  std::string spaced = "/*";
  // The large count would expose a reader that went one call deeper for each opener and ran out of
  // stack.
  for (int i = 0; i < 100000; i++)
    spaced += " /*";
  stream_on closed(spaced + " */ q");
  EXPECT_EQ(skip_whitespace_and_comments(closed.rs), 'q');
  stream_on open(spaced);
  EXPECT_EQ(skip_whitespace_and_comments(open.rs), -1);

  // In /*/*/* the fourth and fifth characters already close the first comment.
  std::string glued;
  for (int i = 0; i < 100000; i++)
    glued += "/*";
  stream_on g(glued);
  EXPECT_EQ(skip_whitespace_and_comments(g.rs), '*');
  // The '*' returned is the sixth character and has only been peeked at, so the count stays at 5.
  EXPECT_EQ(g.rs.consumed, 5);
}

TEST(MatchString, ConsumesOnlyOnFullMatch)
{
  stream_on partial("conf x");
  // The mismatch comes after "conf" has been compared, so those characters must be put back.
  EXPECT_FALSE(matchString(partial.rs, "config"));
  EXPECT_EQ(partial.rest(), "conf x");

  stream_on glued("configX");
  // A keyword matches as a prefix; no word boundary is required after it.
  EXPECT_TRUE(matchString(glued.rs, "config"));
  EXPECT_EQ(glued.rest(), "X");

  stream_on short_file("con");
  // Here the file ends in the middle of the keyword, and the end-of-file result has to be undone
  // along with the characters.
  EXPECT_FALSE(matchString(short_file.rs, "config"));
  EXPECT_EQ(short_file.rest(), "con");
}

TEST(MatchString, NullKeywordIsParseError)
{
  stream_on s("abc");
  std::string out = failing([&] { matchString(s.rs, nullptr); });
  // Finding the text at position 0 makes this a starts-with test, since the error report that
  // follows varies with the path.
  EXPECT_EQ(out.rfind("Null pointer in matchString in parse_support!\n\n\n", 0), 0u) << out;
}

TEST(ReadQuotedString, Values)
{
  struct
  {
    const char* text;
    // Without escapes a backslash is an ordinary character, so the quote after it ends the string.
    // With escapes the character after the backslash is taken literally, and a newline may stand
    // inside the string.
    bool escaped;
    const char* value;
    const char* rest;
  } cases[] = {
      {"\"abc\" rest", false, "abc", " rest"},
      {"\"a\\\"b\"", false, "a\\", "b\""},
      {"\"\"", false, "", ""},
      {"\"a\\\"b\" x", true, "a\"b", " x"},
      {"\"line1\nline2\"", true, "line1\nline2", ""},
      {"\"a\\\\\"z", true, "a\\", "z"},
      {"\"tab\\\ty\"", true, "tab\ty", ""},
  };
  for (const auto& c : cases)
  {
    stream_on s(c.text);
    EXPECT_EQ(readQuotedString(s.rs, c.escaped), c.value) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
}

TEST(ReadQuotedString, Errors)
{
  struct
  {
    const char* text;
    bool escaped;
    const char* message;
  } cases[] = {
      {"abc", false, "Expecting quoted string.\n"},
      {"", true, "Expecting quoted string.\n"},
      {"\"ab\ncd\"", false, "Problem reading terminating quote.\n"},
      {"\"ab", false, "Problem reading terminating quote.\n"},
      {"\"ab", true, "Problem reading terminating quote.\n"},
      {"\"ab\\", true, "Problem reading terminating quote.\n"},
  };
  for (const auto& c : cases)
  {
    stream_on s(c.text);
    // An escaped string that ends right after its backslash fails like any other unterminated
    // string.
    std::string out = failing([&] { readQuotedString(s.rs, c.escaped); });
    EXPECT_EQ(out.rfind(std::string(c.message) + "\n\n", 0), 0u) << c.text << "\n" << out;
  }
}

TEST(ReadQuotedString, LengthLimits)
{
  struct
  {
    int length;
    bool escaped;
    // The longest values that fit are 199 characters plain and 1999 with escapes; one more ends
    // the process.
    bool fits;
  } cases[] = {{199, false, true}, {200, false, false}, {1999, true, true}, {2000, true, false}};
  for (const auto& c : cases)
  {
    std::string value = pattern(c.length);
    stream_on s("\"" + value + "\"\n");
    if (c.fits)
      EXPECT_EQ(readQuotedString(s.rs, c.escaped), value);
    else
    {
      std::string out = failing([&] { readQuotedString(s.rs, c.escaped); });
      EXPECT_EQ(out.rfind("Size exceeded in readQuotedString in parse_support\n\n\n", 0), 0u)
          << c.length;
    }
  }
}

TEST(ReadNumbers, Integers)
{
  struct
  {
    const char* text;
    int64_t value;
    const char* rest;
  } cases[] = {
      {"-0012", -12, ""},
      {" \t42x", 42, "x"},
      {"99999999999 ", 99999999999, " "},
      {"1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
       "111111111",
       LONG_MAX, "1"},
  };
  for (const auto& c : cases)
  {
    stream_on s(c.text);
    // Blanks and tabs may come first. An overlong run of digits gives LONG_MAX and leaves its last
    // digit unread.
    EXPECT_EQ(readLong(s.rs), c.value) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
  stream_on wide("4294967297");
  // 4294967297 is 2^32 + 1, so readInt keeps the low 32 bits, which are 1, rather than stopping at
  // the limit.
  EXPECT_EQ(readInt(wide.rs), 1);
  stream_on negative("-5");
  EXPECT_EQ(readInt(negative.rs), -5);
}

TEST(ReadNumbers, InvalidIntegers)
{
  // A plus sign is not accepted, and a newline is not skipped the way blanks and tabs are.
  for (const char* text : {"+5", "\n5", "", "-", "x1"})
  {
    stream_on s(text);
    std::string out = failing([&] { readLong(s.rs); });
    EXPECT_EQ(out.rfind("Invalid integer!\n\n\n", 0), 0u) << text;
  }
}

TEST(ReadNumbers, Floats)
{
  struct
  {
    const char* text;
    float value;
    const char* rest;
  } cases[] = {
      {"1.5e3", 1500.0f, ""}, {"1e-3", 1.0f, "-3"}, {"-.5", -0.5f, ""},       {".25x", 0.25f, "x"},
      {" \t-2", -2.0f, ""},   {"7.", 7.0f, ""},     {"3.25E2 ", 325.0f, " "},
  };
  for (const auto& c : cases)
  {
    stream_on s(c.text);
    // An exponent takes no sign: "1e-3" is read as "1e", which gives 1, and "-3" stays in the
    // stream.
    EXPECT_EQ(readFloat(s.rs), c.value) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
}

TEST(ReadNumbers, InvalidFloats)
{
  struct
  {
    const char* text;
    // The message shows the characters collected before the failure, so "x" shows nothing. In
    // ".e5" the 5 belongs to the exponent and does not make up for the missing digits before it.
    const char* shown;
  } cases[] = {{".e5", ".e5"}, {"e5", "e5"}, {"-", "-"}, {"-.e", "-.e"},
               {"-e2", "-e2"}, {"x", ""},    {".", "."}};
  for (const auto& c : cases)
  {
    stream_on s(c.text);
    std::string out = failing([&] { readFloat(s.rs); });
    std::string message = std::string("Invalid floating point number \"") + c.shown + "\"!\n\n\n";
    EXPECT_EQ(out.rfind(message, 0), 0u) << c.text << "\n" << out;
  }
}

TEST(ParseError, ReportOnFirstLineShowsItFromTheStart)
{
  stream_on s("abc def\nsecond line\n");
  s.skip(4);
  EXPECT_EQ(failing([&] { parse_error(s.rs); }),
            report_heading(s, 1) +
                "Text leading up to the error:\n\nabc \n\nFollowing text is:\n\ndef\n\n\n");
}

TEST(ParseError, ReportOnLaterLine)
{
  stream_on s("first\nsecond line\nthird\n");
  // "first\n" is 6 characters and "second " is 7, so the stream stands just before "line".
  s.skip(13);
  EXPECT_EQ(failing([&] { parse_error(s.rs); }),
            report_heading(s, 2) +
                "Text leading up to the error:\n\nsecond \n\nFollowing text is:\n\nline\n\n\n");
}

TEST(ParseError, ReportAtStartOfLine)
{
  stream_on s("first\nsecond\n");
  s.skip(6);
  EXPECT_EQ(failing([&] { parse_error(s.rs); }),
            report_heading(s, 2) +
                "Text leading up to the error:\n\n\n\nFollowing text is:\n\nsecond\n\n\n");
}

TEST(ParseError, ReportAfterEndOfFile)
{
  stream_on s("x\nlast = 1");
  s.skip(10);
  EXPECT_EQ(s.rs.getchars(), -1);
  EXPECT_EQ(s.rs.getchars(), -1);
  // Two end-of-file results are pending, yet the leading text must still show the whole last line,
  // followed by the EOF marker.
  EXPECT_EQ(failing([&] { parse_error(s.rs); }),
            report_heading(s, 2) +
                "Text leading up to the error:\n\nlast = 1\n\nFollowing text is:\n\n\nEOF\n\n\n");
}

TEST(ParseError, FollowingTextStopsAfter100Characters)
{
  std::string text = "key " + pattern(150) + "\n";
  stream_on s(text);
  s.skip(4);
  // The cut at 100 characters comes before the newline, so the ending has one newline fewer than a
  // report that reaches the end of the line.
  EXPECT_EQ(failing([&] { parse_error(s.rs); }),
            report_heading(s, 1) +
                "Text leading up to the error:\n\nkey \n\nFollowing text is:\n\n" + pattern(100) +
                "\n\n");
}

TEST(ParseError, LineLongerThanRingShowsWhatTheRingHolds)
{
  std::string text = pattern(3000);
  stream_on s(text);
  s.skip(2000);  // filled to 2048: 48 ahead, 976 behind
  // The leading text starts at 2048 - 1024 = 1024. Only 48 characters are loaded ahead, so showing
  // 100 needs another read, which overwrites the oldest ones; the leading text has to be taken
  // before that.
  EXPECT_EQ(failing([&] { parse_error(s.rs); }),
            report_heading(s, 1) + "Text leading up to the error:\n\n" + text.substr(1024, 976) +
                "\n\nFollowing text is:\n\n" + text.substr(2000, 100) + "\n\n");
}
