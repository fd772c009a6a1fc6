/*
 * Checks the text form of a saved setup both ways: what write_saved_setup writes must come back
 * equal through read_saved_setup, and damaged or foreign text must be refused with a one-line
 * reason. full_setup builds the filled-in setup behind the round trip, the refusals and the graph
 * limit. The refusal cases replace one piece of its written text, so its values and the strings
 * searched for must be changed together.
 */
#include "setup_file/saved_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two graphs cover different branches: Graph 0 has a reference, a fixed y range and markers,
// while Graph 1 leaves these at their defaults and so supplies the "y range = auto" line.
saved_setup full_setup()
{
  saved_setup s;
  s.graphs_shown = true;
  s.graphs_running = false;
  s.sampling_rate_mhz = 4915.2;
  s.has_trigger = true;
  s.trigger_source = "ADC C";
  s.trigger_level = 1234.5;
  // The second value is the Nyquist zone and the third the dither setting; the refusal cases
  // search for both as "nyquist zone = 2" and "dither = Enabled".
  s.adcs.push_back({"ADC C", 2, "Enabled", "Mode 1", "Operating"});
  saved_dac d;
  d.name = "DAC B";
  // Differs from the ADC's zone 2, so replacing "nyquist zone = 2" can only hit the ADC's section.
  d.nyquist_zone = 1;
  d.frequency_mode = "Sweep";
  d.modulation = "BPSK";
  d.sine_amplitude = "-6 dBFS";
  d.noise_level = "-17 dBFS Gaussian";
  // Needs 14 significant digits: printed with six it would read back as 1000, and the round trip
  // would show the loss.
  d.frequency = 1000.0000000001;
  d.min_frequency = 100;
  d.max_frequency = 1900;
  d.ramp_rate = 20.000000000001;
  // Has no exact binary form, so it returns unchanged only if enough digits are written.
  d.modulation_rate = 0.1;
  s.dacs.push_back(d);
  saved_graph g;
  g.name = "Graph 0";
  g.type = "Band 1 Xfer Mag";
  g.sources = {"ADC B", "ADC C"};
  g.reference = "ADC A";
  g.x_units = "MHz";
  g.y_units = "dB";
  g.averaging = "Huge";
  g.xmin = 12.25;
  g.xmax = 2457.6;
  g.y_auto = false;
  g.ymin = -80;
  g.ymax = 1e-3;
  // In order number, curve, x and reach: the first is written as "marker 1 = curve 2, x
  // 1234.5678901234, reach 3". The numbers 1 and 4 leave a gap, so a marker's number cannot be
  // taken from its position.
  g.markers = {{1, 2, 1234.5678901234, 3}, {4, 1, -0.1, 0}};
  s.graphs.push_back(g);
  saved_graph t;
  t.name = "Graph 1";
  t.type = "Band 1";
  t.sources = {"ADC A"};
  t.x_units = "kHz";
  t.y_units = "dBFS";
  t.averaging = "Infinite Peak Hold";
  t.readout = "Peak";
  t.xmin = -1;
  t.xmax = 2;
  s.graphs.push_back(t);
  return s;
}

// What a reader keeps: everything, numbers to the last bit.
void expect_same(const saved_setup& a, const saved_setup& b)
{
  // Equal texts prove little about rounding: if the writer cut 1000.0000000001 to 1000, both texts
  // would still match. The comparisons of single fields below catch that, and they are exact, with
  // no tolerance.
  EXPECT_EQ(write_saved_setup(a), write_saved_setup(b));
  // The sizes are asserted because the loop indexes both vectors; a mismatch leaves this helper at
  // once, though not the test that called it.
  ASSERT_EQ(a.graphs.size(), b.graphs.size());
  for (size_t i = 0; i < a.graphs.size(); i++)
  {
    EXPECT_EQ(a.graphs[i].sources, b.graphs[i].sources);
    EXPECT_EQ(a.graphs[i].xmin, b.graphs[i].xmin);
    EXPECT_EQ(a.graphs[i].ymax, b.graphs[i].ymax);
    EXPECT_EQ(a.graphs[i].y_auto, b.graphs[i].y_auto);
    ASSERT_EQ(a.graphs[i].markers.size(), b.graphs[i].markers.size());
    for (size_t m = 0; m < a.graphs[i].markers.size(); m++)
    {
      EXPECT_EQ(a.graphs[i].markers[m].number, b.graphs[i].markers[m].number);
      EXPECT_EQ(a.graphs[i].markers[m].curve, b.graphs[i].markers[m].curve);
      EXPECT_EQ(a.graphs[i].markers[m].x, b.graphs[i].markers[m].x);
      EXPECT_EQ(a.graphs[i].markers[m].reach, b.graphs[i].markers[m].reach);
    }
  }
  // The next line reads element 0 of both, so the setups compared here need at least one DAC.
  ASSERT_EQ(a.dacs.size(), b.dacs.size());
  EXPECT_EQ(a.dacs[0].frequency, b.dacs[0].frequency);
  EXPECT_EQ(a.trigger_level, b.trigger_level);
  EXPECT_EQ(a.sampling_rate_mhz, b.sampling_rate_mhz);
}

TEST(SavedSetup, WrittenTextReadsBackTheSameSetupBitForBit)
{
  saved_setup s = full_setup();
  std::string text = write_saved_setup(s);
  saved_setup back;
  std::string error;
  ASSERT_TRUE(read_saved_setup(text, &back, &error)) << error;
  expect_same(s, back);
  // rfind with position 0 can match only at the start, so this checks that the version line comes
  // first.
  EXPECT_EQ(text.rfind("qev-setup 3\n", 0), 0u);
  EXPECT_NE(text.find("[run]\ngraphs shown = yes\ngraphs running = no\nsampling rate = 4915.2\n"),
            std::string::npos);
  EXPECT_NE(text.find("marker 1 = curve 2, x 1234.5678901234, reach 3\n"), std::string::npos);
  EXPECT_NE(text.find("sources = ADC B, ADC C\n"), std::string::npos);
  EXPECT_NE(text.find("y range = auto\n"), std::string::npos);
}

TEST(SavedSetup, HandWrittenFileWithCommentsBlanksAndCrLfReads)
{
  // Mixes both line endings, blanks around the section name, "=" without blanks and a blank before
  // the comma; none of these may end up in a value.
  std::string text =
      "qev-setup 1\r\n# kept by hand\n\n  [graph]  \n name=Graph 0\r\ntype =  Band 1\n"
      "sources = ADC A ,ADC D\nx units = MHz\ny units = dBFS\naveraging = None\n"
      "x range = 0 100\ny range = -100 0\n";
  saved_setup s;
  std::string error;
  ASSERT_TRUE(read_saved_setup(text, &s, &error)) << error;
  ASSERT_EQ(s.graphs.size(), 1u);
  EXPECT_EQ(s.graphs[0].sources, (std::vector<std::string>{"ADC A", "ADC D"}));
  EXPECT_EQ(s.graphs[0].type, "Band 1");
  // The text has no [trigger] or [run] section, and absent sections leave the defaults in place.
  EXPECT_FALSE(s.has_trigger);
  EXPECT_FALSE(s.graphs_shown);
}

// Each damaged or foreign text is refused with a reason that points at the fault.
TEST(SavedSetup, DamagedAndForeignTextsAreRefusedWithTheirReason)
{
  std::string good = write_saved_setup(full_setup());
  // Changes the first occurrence in a fresh copy of good. The piece must occur there: EXPECT_NE
  // only records a miss, and replace at npos then throws.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  struct
  {
    // Each text should hold one fault that is met first. For the version 1 case the sampling rate
    // line is removed before the 11 characters of the version line are swapped; otherwise that
    // line would be refused ahead of the marker. The case with a zero byte passes its length, as
    // the literal would end there.
    std::string text;
    // A part of the expected message, not the whole. For example, an x range starting at 3000 lies
    // above the end at 2457.6, so the reason is "empty or reversed".
    const char* reason;
  } cases[] = {
      {"", "empty"},
      {"[run]\ngraphs shown = yes\n", "not a Qev setup"},
      {"{\"graphs\": []}\n", "not a Qev setup"},
      {"qev-setup 4\n", "newer than this program"},
      {"qev-setup x\n", "not a Qev setup"},
      {good.substr(0, good.size() / 2), "cut short"},
      {good + std::string("\0\n", 2), "not a text file"},
      {replaced("[trigger]", "[trigger"), "bad section line"},
      {replaced("[trigger]", "[markers]"), "unknown section [markers]"},
      {replaced("dither = Enabled", "dither Enabled"), "neither a section"},
      {replaced("dither = Enabled", "Dither = Enabled"), "bad key"},
      {replaced("dither = Enabled", "colour = red"), "unknown setting \"colour\""},
      {replaced("dither = Enabled", "cal mode = Auto"), "given twice"},
      {replaced("dither = Enabled\n", ""), "lacks \"dither\""},
      {replaced("nyquist zone = 2", "nyquist zone = 3"), "out of range"},
      {replaced("nyquist zone = 2", "nyquist zone = 1.5"), "must be 1 or 2"},
      {replaced("level = 1234.5", "level = 40000"), "out of range"},
      {replaced("level = 1234.5", "level = nan"), "not a number"},
      {replaced("level = 1234.5", "level = 12abc"), "not a number"},
      {replaced("x range = 12.25", "x range = 3000"), "empty or reversed"},
      {replaced("y range = auto", "y range = 5"), "needs two numbers"},
      {replaced("graphs shown = yes", "graphs shown = maybe"), "yes or no"},
      {replaced("sources = ADC B, ADC C", "sources = ADC B,,ADC C"), "empty source"},
      {replaced("sources = ADC B, ADC C", "sources ="), "empty source"},
      {replaced("name = Graph 0", "name ="), "needs a name"},
      {replaced("qev-setup 3\n", "qev-setup 3\nlevel = 3\n"), "before the first section"},
      // The sampling rate came with version 3, markers with version 2.
      {replaced("qev-setup 3\n", "qev-setup 2\n"), "unknown setting \"sampling rate\""},
      {replaced("sampling rate = 4915.2\n", "sampling rate = 0\n"), "out of range"},
      {replaced("sampling rate = 4915.2\n", "sampling rate = fast\n"), "not a number"},
      {replaced("sampling rate = 4915.2\n", "").replace(0, 11, "qev-setup 1"),
       "unknown setting \"marker 1\""},
      {replaced("marker 1 = curve 2", "marker 5 = curve 2"), "unknown setting \"marker 5\""},
      {replaced("marker 1 = curve 2, x", "marker 1 = 2, x"), "must read"},
      {replaced("curve 2, x 1234.5678901234", "curve 2 x 1234.5678901234"), "must read"},
      {replaced("curve 2, x", "curve 0, x"), "out of range"},
      {replaced("curve 2, x", "curve 1.5, x"), "whole curve"},
      {replaced("reach 3", "reach -1"), "out of range"},
      {replaced("x 1234.5678901234", "x inf"), "not a number"},
      {replaced("reach 3", "reach 3,"), "not a number"},
      {good + "[trigger]\nsource = ADC A\nlevel = 0\n", "too many [trigger]"},
  };
  for (const auto& c : cases)
  {
    saved_setup s;
    std::string error;
    EXPECT_FALSE(read_saved_setup(c.text, &s, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
    // The reason must fit on one line, even when it quotes the damaged text.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(SavedSetup, ThirteenGraphsAreTooMany)
{
  saved_setup s = full_setup();
  // Starts from two graphs and adds eleven copies of the second. The writer sets no limit of its
  // own here; it is the reader that refuses the thirteenth.
  while (s.graphs.size() < 13)
    s.graphs.push_back(s.graphs[1]);
  saved_setup back;
  std::string error;
  EXPECT_FALSE(read_saved_setup(write_saved_setup(s), &back, &error));
  EXPECT_NE(error.find("too many [graph]"), std::string::npos) << error;
}

TEST(SavedSetup, ALaterLineNumberIsNamed)
{
  std::string text = "qev-setup 1\n[run]\ngraphs shown = yes\ngraphs running = often\n";
  saved_setup s;
  std::string error;
  EXPECT_FALSE(read_saved_setup(text, &s, &error));
  EXPECT_EQ(error.rfind("line 4:", 0), 0u) << error;
}

}  // namespace
