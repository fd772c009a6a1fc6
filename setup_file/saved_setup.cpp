/*
 * Converts a saved setup to and from its text form, with setup_document handling the sections and
 * entries in between. Reading is table-driven first: each section's kind, count and keys are
 * checked against the rules for the file's version, and only then does a reader for that kind
 * parse and range-check the values. The readers rely on that order, since they look up required
 * keys without testing for them. The first error stops the reading and is reported with its line.
 * Writing uses the current format version and leaves out optional keys that have no value.
 */
#include "setup_file/saved_setup.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "setup_file/setup_document.h"

namespace {

// A key of a section kind: the version that brought it and whether a file of that version or
// later must have it.
struct key_rule
{
  const char* kind;
  const char* key;
  int since;
  bool required;
};

// A new setting needs a row here with the version that brings it, plus its reading and writing
// below. Where a key is not required, its reader must test for it with find before asking for the
// value.
const key_rule KEY_RULES[] = {
    {"run", "graphs shown", 1, true},
    {"run", "graphs running", 1, true},
    {"run", "sampling rate", 3, false},
    {"trigger", "source", 1, true},
    {"trigger", "level", 1, true},
    {"adc", "name", 1, true},
    {"adc", "nyquist zone", 1, true},
    {"adc", "dither", 1, true},
    {"adc", "cal mode", 1, true},
    {"adc", "cal freeze", 1, true},
    {"dac", "name", 1, true},
    {"dac", "nyquist zone", 1, true},
    {"dac", "frequency mode", 1, true},
    {"dac", "modulation", 1, true},
    {"dac", "sine amplitude", 1, true},
    {"dac", "noise level", 1, true},
    {"dac", "frequency", 1, true},
    {"dac", "min frequency", 1, true},
    {"dac", "max frequency", 1, true},
    {"dac", "ramp rate", 1, true},
    {"dac", "modulation rate", 1, true},
    {"graph", "name", 1, true},
    {"graph", "type", 1, true},
    {"graph", "sources", 1, true},
    {"graph", "from", 1, false},
    {"graph", "x units", 1, true},
    {"graph", "y units", 1, true},
    {"graph", "averaging", 1, true},
    {"graph", "readout", 1, false},
    {"graph", "x range", 1, true},
    {"graph", "y range", 1, true},
    {"graph", "marker 1", 2, false},
    {"graph", "marker 2", 2, false},
    {"graph", "marker 3", 2, false},
    {"graph", "marker 4", 2, false},
};

// Marker numbers start at 1, so marker n is at index n - 1.
const char* const MARKER_KEYS[SETUP_MAX_MARKERS] = {"marker 1", "marker 2", "marker 3", "marker 4"};

// The kinds and the most of each a file may hold.
struct kind_rule
{
  const char* kind;
  int since;
  int most;
};

// read_saved_setup() keeps its section counts by position in this table.
const kind_rule KIND_RULES[] = {
    {"run", 1, 1},
    {"trigger", 1, 1},
    {"adc", 1, SETUP_MAX_CONVERTERS},
    {"dac", 1, SETUP_MAX_CONVERTERS},
    {"graph", 1, SETUP_MAX_GRAPHS},
};

bool fail(std::string* error, int line, const std::string& what)
{
  *error = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
  return false;
}

// The shortest text that reads back as the same double.
std::string number_text(double v)
{
  char text[40];
  // to_chars writes no terminator, so the string is built from the start and the end pointer it
  // returns. The shortest form of a double takes at most 24 characters, so 40 are enough.
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Every key known, for this file's version, at most once, and the required ones present.
bool check_keys(const setup_section& s, int version, std::string* error)
{
  for (size_t i = 0; i < s.entries.size(); i++)
  {
    const setup_entry& e = s.entries[i];
    bool known = false;
    // A key newer than the file's version counts as unknown: "marker 1" is refused in a version 1
    // file and accepted from version 2 on.
    for (const key_rule& r : KEY_RULES)
      known |= e.key == r.key && s.kind == r.kind && r.since <= version;
    if (!known)
      return fail(error, e.line, "unknown setting \"" + e.key + "\" in [" + s.kind + "]");
    // Looks back over the earlier entries only, so the error names the line of the repetition and
    // not of the first use.
    for (size_t j = 0; j < i; j++)
      if (s.entries[j].key == e.key)
        return fail(error, e.line, "\"" + e.key + "\" given twice");
  }
  // A missing key has no line of its own, so the section's line is reported. The version test lets
  // a key that becomes required later leave older files readable.
  for (const key_rule& r : KEY_RULES)
    if (s.kind == r.kind && r.required && r.since <= version && !s.find(r.key))
      return fail(error, s.line, "[" + s.kind + "] lacks \"" + r.key + "\"");
  return true;
}

// Typed access to one section's values, each method reporting its own error. It may be used only
// on a section that has passed check_keys().
class section_reader
{
 public:
  const setup_section& s;
  std::string* error;

  // Dereferences the result of find without a test: the key must be required, or the caller must
  // have found it already.
  const setup_entry& entry(const char* key) const { return *s.find(key); }
  std::string text(const char* key) const
  {
    const setup_entry* e = s.find(key);
    return e ? e->value : "";
  }

  bool name(const char* key, std::string* out) const
  {
    *out = text(key);
    // The key must exist even for this error, as its line comes from entry(). That is why optional
    // names are looked up with find before name() is called.
    if (out->empty() || out->size() > 190)
      return fail(error, entry(key).line, "\"" + std::string(key) + "\" needs a name");
    return true;
  }

  bool number(const char* key, double lo, double hi, double* out) const
  {
    const setup_entry& e = entry(key);
    return parse_number(e.value, e, lo, hi, out);
  }

  // The text is passed apart from its entry because ranges and markers parse only a piece of the
  // value, while errors still name the whole setting. The limits are inclusive, and *out is
  // overwritten even when the call fails.
  bool parse_number(const std::string& t, const setup_entry& e, double lo, double hi,
                    double* out) const
  {
    char* end = nullptr;
    *out = strtod(t.c_str(), &end);
    // strtod stops at the first character it cannot use, so "5 MHz" fails on what is left over. It
    // also accepts "inf" and "nan" and overflows to infinity, which isfinite turns away.
    if (t.empty() || *end != 0 || !std::isfinite(*out))
      return fail(error, e.line, "\"" + e.key + "\" is not a number");
    if (*out < lo || *out > hi)
      return fail(error, e.line, "\"" + e.key + "\" out of range");
    return true;
  }

  bool yes_no(const char* key, bool* out) const
  {
    const setup_entry& e = entry(key);
    if (e.value != "yes" && e.value != "no")
      return fail(error, e.line, "\"" + e.key + "\" must be yes or no");
    *out = e.value == "yes";
    return true;
  }

  bool zone(int* out) const
  {
    double z;
    if (!number("nyquist zone", 1, 2, &z))
      return false;
    // The limits alone would let 1.5 through, and the cast below would quietly make it 1.
    if (z != 1 && z != 2)
      return fail(error, entry("nyquist zone").line, "\"nyquist zone\" must be 1 or 2");
    *out = (int)z;
    return true;
  }

  // "MIN MAX" with MIN below MAX, or "auto" where allowed.
  bool range(const char* key, bool auto_allowed, bool* is_auto, double* lo, double* hi) const
  {
    const setup_entry& e = entry(key);
    // is_auto is written here without a null test, so a caller that allows "auto" must pass it;
    // one that does not may pass null.
    if (auto_allowed && e.value == "auto")
    {
      *is_auto = true;
      *lo = *hi = 0;
      return true;
    }
    // Splits at the first blank. "1 2 3" gives "1" and "2 3", and the second fails as a number
    // because of the trailing 3.
    size_t blank = e.value.find(' ');
    if (blank == std::string::npos)
      return fail(error, e.line, "\"" + e.key + "\" needs two numbers");
    if (!parse_number(e.value.substr(0, blank), e, -1e300, 1e300, lo) ||
        !parse_number(e.value.substr(blank + 1), e, -1e300, 1e300, hi))
      return false;
    // Equal ends are refused too, so a range that was read always has a width above zero.
    if (!(*lo < *hi))
      return fail(error, e.line, "\"" + e.key + "\" is empty or reversed");
    if (is_auto)
      *is_auto = false;
    return true;
  }
};

// "curve C, x X, reach R"
bool read_marker(const section_reader& r, int number, saved_marker* out)
{
  const setup_entry& e = r.entry(MARKER_KEYS[number - 1]);
  const char* parts[3] = {"curve ", ", x ", ", reach "};
  std::string fields[3];
  size_t at = 0;
  // Each pass matches a fixed piece of text and then takes the field after it. "curve 2, x 101.5,
  // reach 3" gives "2", "101.5" and "3"; at stops on the comma, because the comma belongs to the
  // next fixed piece.
  for (int i = 0; i < 3; i++)
  {
    if (e.value.compare(at, strlen(parts[i]), parts[i]) != 0)
      return fail(r.error, e.line, "\"" + e.key + "\" must read \"curve C, x X, reach R\"");
    at += strlen(parts[i]);
    // The last field runs to the end of the value, so anything after the reach number makes that
    // number invalid.
    size_t end = i < 2 ? e.value.find(',', at) : e.value.size();
    // Without a comma the field takes the rest, at lands on the end of the value, and the next
    // comparison fails with the format message.
    if (end == std::string::npos)
      end = e.value.size();
    fields[i] = e.value.substr(at, end - at);
    at = end;
  }
  double curve, reach;
  if (!r.parse_number(fields[0], e, 1, SETUP_MAX_GRAPH_SOURCES + 1, &curve) ||
      !r.parse_number(fields[1], e, -1e300, 1e300, &out->x) ||
      !r.parse_number(fields[2], e, 0, SETUP_MAX_MARKER_REACH, &reach))
    return false;
  // Values such as 1.5 are within the limits but would lose their fraction in the casts below.
  if (curve != std::floor(curve) || reach != std::floor(reach))
    return fail(r.error, e.line, "\"" + e.key + "\" needs whole curve and reach numbers");
  out->number = number;
  out->curve = (int)curve;
  out->reach = (int)reach;
  return true;
}

bool read_run(const section_reader& r, saved_setup* setup)
{
  // A file without a sampling rate leaves the field at the default read_saved_setup() gave it.
  return r.yes_no("graphs shown", &setup->graphs_shown) &&
         r.yes_no("graphs running", &setup->graphs_running) &&
         (!r.s.find("sampling rate") ||
          r.number("sampling rate", SETUP_SAMPLING_RATE_MIN_MHZ, SETUP_SAMPLING_RATE_MAX_MHZ,
                   &setup->sampling_rate_mhz));
}

bool read_trigger(const section_reader& r, saved_setup* setup)
{
  // Records that the section was there, so that writing the setup again produces a [trigger]
  // section only if there was one.
  setup->has_trigger = true;
  return r.name("source", &setup->trigger_source) &&
         r.number("level", SETUP_TRIGGER_LEVEL_MIN, SETUP_TRIGGER_LEVEL_MAX, &setup->trigger_level);
}

bool read_adc(const section_reader& r, saved_setup* setup)
{
  saved_adc a;
  if (!r.name("name", &a.name) || !r.zone(&a.nyquist_zone) || !r.name("dither", &a.dither) ||
      !r.name("cal mode", &a.cal_mode) || !r.name("cal freeze", &a.cal_freeze))
    return false;
  // Names identify converters, so each may occur once. The comparison is exact, and the error
  // gives the line of the later section.
  for (const saved_adc& other : setup->adcs)
    if (other.name == a.name)
      return fail(r.error, r.s.line, "ADC \"" + a.name + "\" given twice");
  setup->adcs.push_back(a);
  return true;
}

bool read_dac(const section_reader& r, saved_setup* setup)
{
  saved_dac d;
  // One upper limit serves all five numbers below; 0 is allowed and negative values are not.
  const double mhz_most = 1e6;
  if (!r.name("name", &d.name) || !r.zone(&d.nyquist_zone) ||
      !r.name("frequency mode", &d.frequency_mode) || !r.name("modulation", &d.modulation) ||
      !r.name("sine amplitude", &d.sine_amplitude) || !r.name("noise level", &d.noise_level) ||
      !r.number("frequency", 0, mhz_most, &d.frequency) ||
      !r.number("min frequency", 0, mhz_most, &d.min_frequency) ||
      !r.number("max frequency", 0, mhz_most, &d.max_frequency) ||
      !r.number("ramp rate", 0, mhz_most, &d.ramp_rate) ||
      !r.number("modulation rate", 0, mhz_most, &d.modulation_rate))
    return false;
  for (const saved_dac& other : setup->dacs)
    if (other.name == d.name)
      return fail(r.error, r.s.line, "DAC \"" + d.name + "\" given twice");
  setup->dacs.push_back(d);
  return true;
}

bool read_graph(const section_reader& r, saved_setup* setup)
{
  // Built aside and added to the setup only once every part has been read, so a faulty graph is
  // never stored half filled.
  saved_graph g;
  if (!r.name("name", &g.name) || !r.name("type", &g.type) || !r.name("x units", &g.x_units) ||
      !r.name("y units", &g.y_units) || !r.name("averaging", &g.averaging) ||
      !r.range("x range", false, nullptr, &g.xmin, &g.xmax) ||
      !r.range("y range", true, &g.y_auto, &g.ymin, &g.ymax))
    return false;
  // An absent key is fine, but a key that is present with an empty value is an error.
  if (r.s.find("from") && !r.name("from", &g.reference))
    return false;
  if (r.s.find("readout") && !r.name("readout", &g.readout))
    return false;
  const setup_entry& sources = r.entry("sources");
  std::string list = sources.value;
  size_t at = 0;
  // The <= gives the text after the last comma its own pass. "A, B" yields "A" and "B"; "A,"
  // yields "A" and then an empty item, which is refused, as is an empty list.
  while (at <= list.size())
  {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos)
      comma = list.size();
    std::string item = list.substr(at, comma - at);
    // Blanks around a name are dropped, while those inside it stay.
    size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
    if (b == std::string::npos)
      return fail(r.error, sources.line, "an empty source name");
    g.sources.push_back(item.substr(b, e - b + 1));
    at = comma + 1;
  }
  if ((int)g.sources.size() > SETUP_MAX_GRAPH_SOURCES)
    return fail(r.error, sources.line, "too many sources");
  // Goes by marker number and not by the order in the file, so the stored markers are in ascending
  // order, possibly with gaps.
  for (int n = 1; n <= SETUP_MAX_MARKERS; n++)
    if (r.s.find(MARKER_KEYS[n - 1]))
    {
      saved_marker m;
      if (!read_marker(r, n, &m))
        return false;
      g.markers.push_back(m);
    }
  setup->graphs.push_back(g);
  return true;
}

void write_graph(const saved_graph& g, setup_section* s)
{
  s->add("name", g.name);
  s->add("type", g.type);
  std::string sources;
  for (const std::string& name : g.sources)
    sources += (sources.empty() ? "" : ", ") + name;
  s->add("sources", sources);
  // An empty name must not be written: name() would refuse it when the file is read back.
  if (!g.reference.empty())
    s->add("from", g.reference);
  s->add("x units", g.x_units);
  s->add("y units", g.y_units);
  s->add("averaging", g.averaging);
  if (!g.readout.empty())
    s->add("readout", g.readout);
  // number_text() never produces a blank, so the one between the numbers is where range() splits
  // them.
  s->add("x range", number_text(g.xmin) + " " + number_text(g.xmax));
  s->add("y range", g.y_auto ? "auto" : number_text(g.ymin) + " " + number_text(g.ymax));
  for (const saved_marker& m : g.markers)
  {
    // A number outside the range would index past MARKER_KEYS. It can only come from the program
    // itself, since the reader makes numbers from 1 to SETUP_MAX_MARKERS.
    if (m.number < 1 || m.number > SETUP_MAX_MARKERS)
      abort();
    // The wording must match the fixed pieces in read_marker() to the character, blanks included.
    s->add(MARKER_KEYS[m.number - 1], "curve " + std::to_string(m.curve) + ", x " +
                                          number_text(m.x) + ", reach " + std::to_string(m.reach));
  }
}

}  // namespace

std::string write_saved_setup(const saved_setup& setup)
{
  setup_document d;
  d.version = SETUP_FORMAT_VERSION;
  // Each section returned here is completed before the next one is added, so no reference has to
  // outlive a later push_back. Keep to that when adding sections.
  auto section = [&](const char* kind) -> setup_section& {
    d.sections.push_back({kind, 0, {}});
    return d.sections.back();
  };
  setup_section& run = section("run");
  run.add("graphs shown", setup.graphs_shown ? "yes" : "no");
  run.add("graphs running", setup.graphs_running ? "yes" : "no");
  // Zero or less means that no rate is recorded; the key is then left out, which the reader
  // allows.
  if (setup.sampling_rate_mhz > 0)
    run.add("sampling rate", number_text(setup.sampling_rate_mhz));
  if (setup.has_trigger)
  {
    setup_section& t = section("trigger");
    t.add("source", setup.trigger_source);
    t.add("level", number_text(setup.trigger_level));
  }
  for (const saved_adc& a : setup.adcs)
  {
    setup_section& s = section("adc");
    s.add("name", a.name);
    s.add("nyquist zone", std::to_string(a.nyquist_zone));
    s.add("dither", a.dither);
    s.add("cal mode", a.cal_mode);
    s.add("cal freeze", a.cal_freeze);
  }
  for (const saved_dac& a : setup.dacs)
  {
    setup_section& s = section("dac");
    s.add("name", a.name);
    s.add("nyquist zone", std::to_string(a.nyquist_zone));
    s.add("frequency mode", a.frequency_mode);
    s.add("modulation", a.modulation);
    s.add("sine amplitude", a.sine_amplitude);
    s.add("noise level", a.noise_level);
    s.add("frequency", number_text(a.frequency));
    s.add("min frequency", number_text(a.min_frequency));
    s.add("max frequency", number_text(a.max_frequency));
    s.add("ramp rate", number_text(a.ramp_rate));
    s.add("modulation rate", number_text(a.modulation_rate));
  }
  for (const saved_graph& g : setup.graphs)
    write_graph(g, &section("graph"));
  return format_setup_document(d);
}

// The setup is reset first and then filled section by section, so after a failure it may hold part
// of the file. Use it only when the result is true.
bool read_saved_setup(const std::string& text, saved_setup* setup, std::string* error)
{
  *setup = saved_setup();
  setup_document d;
  if (!parse_setup_document(text, &d, error))
    return false;
  // Older versions are accepted and checked by their own rules; only a newer one is refused,
  // before any of its sections is looked at.
  if (d.version > SETUP_FORMAT_VERSION)
    return fail(error, 1,
                "format version " + std::to_string(d.version) + " is newer than this program's " +
                    std::to_string(SETUP_FORMAT_VERSION));
  int counts[sizeof KIND_RULES / sizeof KIND_RULES[0]] = {};
  for (const setup_section& s : d.sections)
  {
    int k = -1;
    // A kind newer than the file's version is treated like an unknown one.
    for (size_t i = 0; i < sizeof KIND_RULES / sizeof KIND_RULES[0]; i++)
      if (s.kind == KIND_RULES[i].kind && KIND_RULES[i].since <= d.version)
        k = (int)i;
    if (k < 0)
      return fail(error, s.line, "unknown section [" + s.kind + "]");
    // The count goes up before the comparison, so with a limit of 1 the second section is the one
    // reported.
    if (++counts[k] > KIND_RULES[k].most)
      return fail(error, s.line, "too many [" + s.kind + "] sections");
    // Has to come before the readers, which take the required keys for granted.
    if (!check_keys(s, d.version, error))
      return false;
    section_reader r{s, error};
    // The last branch needs no test because unknown kinds have been refused above. A kind added to
    // KIND_RULES needs its own branch here, or it would be read as a graph.
    bool ok = s.kind == "run"       ? read_run(r, setup)
              : s.kind == "trigger" ? read_trigger(r, setup)
              : s.kind == "adc"     ? read_adc(r, setup)
              : s.kind == "dac"     ? read_dac(r, setup)
                                    : read_graph(r, setup);
    if (!ok)
      return false;
  }
  // No kind has a least count: a file without [adc] sections, or even without [run], is accepted
  // and leaves those parts of the setup at their defaults.
  return true;
}
