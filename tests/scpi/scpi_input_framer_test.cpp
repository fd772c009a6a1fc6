#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi/scpi_input_framer.h"
#include "scpi/scpi_session.h"

namespace {

// The messages the framer finds in bytes fed piece bytes at a time; "<overrun>" for an overrun.
std::vector<std::string> frame(const std::string& bytes, size_t piece)
{
  scpi_input_framer framer;
  std::vector<std::string> found;
  for (size_t at = 0; at < bytes.size(); at += piece)
  {
    std::string part = bytes.substr(at, piece);
    size_t used = 0;
    while (used < part.size())
    {
      int event;
      used += framer.take(part.data() + used, part.size() - used, event);
      if (event == SCPI_FRAME_MESSAGE)
      {
        found.emplace_back(framer.message, framer.length);
        framer.clear();
      }
      else if (event == SCPI_FRAME_OVERRUN)
        found.push_back("<overrun>");
    }
  }
  return found;
}

TEST(scpi_input_framer_test, messages_end_at_lf_outside_blocks_whatever_the_pieces)
{
  struct
  {
    std::string bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"*IDN?\n", {"*IDN?"}},
      {"A\r\nB\nC", {"A", "B"}},  // C has no LF yet
      {"A\r\r\n", {"A\r"}},       // one CR is the terminator's
      {"\n\n", {"", ""}},
      {"X #15a\nb\nc\nY\n", {"X #15a\nb\nc", "Y"}},
      {"X #210\n\n\n\n\n\n\n\n\n\nY\n", {"X #210\n\n\n\n\n\n\n\n\n\nY"}},
      {"X #0a\nb\n", {"X #0a", "b"}},  // an indefinite block ends at LF
      {"X #10\nY\n", {"X #10", "Y"}},
      {"X #H12\n", {"X #H12"}},
      {"X '#15'\nY\n", {"X '#15'", "Y"}},  // no block inside a string
      {"X \"it\"\"s #2\"\nY\n", {"X \"it\"\"s #2\"", "Y"}},
      {"X 'open\nY\n", {"X 'open", "Y"}},  // LF ends an unclosed string's message too
      {"X #2a\nY\n", {"X #2a", "Y"}},      // not a length: the LF ends it
  };
  for (auto& c : cases)
    for (size_t piece : {1, 2, 3, 7, 1000})
      EXPECT_EQ(frame(c.bytes, piece), c.messages) << c.bytes << " in pieces of " << piece;
}

TEST(scpi_input_framer_test, an_over_long_message_is_reported_once_and_skipped_to_its_lf)
{
  std::string exact(SCPI_INPUT_MAX, 'A');
  for (size_t piece : {1000, 65536, 200000})
  {
    EXPECT_EQ(frame(exact + "\nB\n", piece), (std::vector<std::string>{exact, "B"}));
    EXPECT_EQ(frame(exact + "A\nB\n", piece), (std::vector<std::string>{"<overrun>", "B"}));
    // A block longer than the bound overruns it too; reading starts again after the next LF.
    std::string block = "X #6100000" + std::string(100000, 'b');
    EXPECT_EQ(frame(block + "\nB\n", piece), (std::vector<std::string>{"<overrun>", "B"}));
  }
}

}  // namespace
