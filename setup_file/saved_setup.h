#pragma once
// What the instrument remembers of its setup, by the names the user sees: graph types, sources,
// units and menu items are stored as their texts, never as positions in today's catalogues, so a
// file keeps its meaning across configurations and versions. Whether a name exists on this board
// is for the program to decide; this layer checks the form and the fixed limits.
//
// Format version 1, one section per thing:
//   [run]      graphs shown = yes|no, graphs running = yes|no
//   [trigger]  source = ADC label | Free Run, level = ADC counts
//   [adc]      name, nyquist zone = 1|2, dither, cal mode, cal freeze (list item texts)
//   [dac]      name, nyquist zone, frequency mode, modulation, sine amplitude, noise level (item
//              texts), frequency, min frequency, max frequency (MHz), ramp rate (MHz/s),
//              modulation rate (Mbps). The outputs themselves are not kept: they start off.
//   [graph]    name, type, sources (labels joined by ", "), from (transfer types), x units,
//              y units, averaging, readout (spectrum types), x range = MIN MAX,
//              y range = MIN MAX | auto
// Format version 2 adds to [graph]:
//              marker N = curve C, x X, reach R   (N 1-4; C counts the graph's curves from 1 in
//              the order it draws them; X in the graph's x units; R points either side where a
//              spectrum marker looks for its peak)
// Format version 3 adds to [run]:
//              sampling rate = MHZ   (the ADC rate the x ranges were kept at, so a restore at
//              another rate can move whole-band ranges to its band)
// Later versions add keys and kinds (markers, new graph types) with the version that brought
// them; a file of an older version lacks them and gets their defaults, so it keeps its meaning.
// A file of a newer version than this program knows is refused, as is any key or kind this
// version does not know.

#include <string>
#include <vector>

constexpr int SETUP_FORMAT_VERSION = 3;

struct saved_marker
{
  int number = 1;  // 1-4
  int curve = 1;   // from 1
  double x = 0;
  int reach = 0;
};

struct saved_graph
{
  std::string name;
  std::string type;
  std::vector<std::string> sources;
  std::string reference;  // "from"; empty for types without one
  std::string x_units, y_units;
  std::string averaging;
  std::string readout;  // empty for types without one
  double xmin = 0, xmax = 1;
  bool y_auto = true;  // the curve data proposes the y range
  double ymin = 0, ymax = 0;
  std::vector<saved_marker> markers;  // by number, each at most once
};

struct saved_adc
{
  std::string name;
  int nyquist_zone = 1;
  std::string dither, cal_mode, cal_freeze;
};

struct saved_dac
{
  std::string name;
  int nyquist_zone = 1;
  std::string frequency_mode, modulation, sine_amplitude, noise_level;
  double frequency = 0, min_frequency = 0, max_frequency = 0;
  double ramp_rate = 0, modulation_rate = 0;
};

struct saved_setup
{
  bool graphs_shown = false;
  bool graphs_running = false;
  double sampling_rate_mhz = 0;  // 0: not kept (a file before version 3)
  bool has_trigger = false;
  std::string trigger_source;
  double trigger_level = 0;
  std::vector<saved_adc> adcs;
  std::vector<saved_dac> dacs;
  std::vector<saved_graph> graphs;
};

// Fixed limits of the form.
constexpr int SETUP_MAX_GRAPHS = 12;
constexpr int SETUP_MAX_GRAPH_SOURCES = 13;
constexpr int SETUP_MAX_CONVERTERS = 8;
constexpr int SETUP_MAX_MARKERS = 4;
constexpr int SETUP_MAX_MARKER_REACH = 1 << 20;
constexpr double SETUP_SAMPLING_RATE_MIN_MHZ = 1, SETUP_SAMPLING_RATE_MAX_MHZ = 1e6;
constexpr double SETUP_TRIGGER_LEVEL_MIN = -32768, SETUP_TRIGGER_LEVEL_MAX = 32767;

std::string write_saved_setup(const saved_setup& setup);
// False, with a one-line reason naming the line where there is one, when the text is not a
// setup of a version this program reads.
bool read_saved_setup(const std::string& text, saved_setup* setup, std::string* error);
