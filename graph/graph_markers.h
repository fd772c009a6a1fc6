#pragma once
// Markers: up to four numbered points on a graph's curves, each read off its curve every frame
// (x and y in the graph's units, markers 2-4 also against marker 1) and listed in the status
// lines in the curve's colour. A hold on the plot places the next one, a drag that starts on
// one moves it; "Peak", "Next Peak" and "Clear Markers" come from the graph's setup entry.

#include <cstdint>

#include "data/graph_config.h"

class graph;
struct event;
template <class T>
class hotspot;

constexpr int MARKER_LINE_BYTES = 160;
// A press held this long without moving places a marker.
constexpr int64_t MARKER_HOLD_US = 500000;
// Farther than this from the press, a finger or pointer that has not found a marker is not
// holding still.
constexpr int MARKER_STILL_PIXELS = 10;

// Where a marker reads its curve now, in the graph's units.
struct marker_reading
{
  bool valid = false;
  double x = 0;
  double y = 0;
};

class graph_markers
{
 public:
  enum class gesture_state
  {
    idle,
    pending,  // pressed off every marker: a tap or, held still, a new marker
    moving,   // a marker follows the pointer
  };

  marker_place* places;  // GRAPH_MAX_MARKERS; the setup's, or own_places
  marker_place own_places[GRAPH_MAX_MARKERS] = {};
  marker_reading readings[GRAPH_MAX_MARKERS];
  char lines[GRAPH_MAX_MARKERS][MARKER_LINE_BYTES] = {};
  int32_t line_count = 0;

  gesture_state state = gesture_state::idle;
  int32_t moving = -1;
  double press_px = 0, press_py = 0;
  int64_t press_us = 0;

  // Markers kept in `remembered` (the setup's), or in the graph's own array when null.
  explicit graph_markers(marker_place* remembered = nullptr);

  // Readings and status lines from the curves as they are now; markers on curves the graph
  // does not have are dropped.
  void read(graph& g);
  // Symbols on the curves (the graph shows the lines with its status lines).
  void draw(graph& g);

  // The next free marker at plot pixel (px, py) on the curve nearest there: its index, or -1
  // when all four are placed or the graph has no curve.
  int place(graph& g, double px, double py);
  // Marker m to x value under plot pixel px, on its curve.
  void move(graph& g, int m, double px);
  // The marker whose symbol is under plot pixel (px, py), or -1.
  int marker_at(graph& g, double px, double py);
  // Marker 1 to the highest point of its curve (curve 0 when it is not placed) in view.
  bool peak(graph& g);
  // Marker 1 to the highest peak in view lower than where it stands.
  bool next_peak(graph& g);
  void clear();
  int count() const;

  // One finger or the left button in the plot area: true when consumed.
  bool handle(hotspot<graph>* spot, event* e);
  // Per frame: a press held still long enough places a marker even when no hold repeat comes
  // (a browser's mouse sends none).
  void check_hold(hotspot<graph>* spot);
};
