#pragma once
// The DisplayPort output as the multiplexer's thread finds it: the open DRM device, its CRTC
// and the connector in use. Written only by the output check.

#include <cstdint>

// -1 when no device is open (0 is a valid descriptor).
extern int local_drm_fd;
extern uint32_t local_crtc_id;
extern uint32_t local_connector_id;

// Whether the connector has a monitor that is switched on (DPMS on).
bool connector_ok(uint32_t connector, bool verbose);

// How long a mode set is given to train the link before it is checked.
constexpr int MODE_SETTLE_US = 10000;
// Between taking the tree off a dropped display and destroying it.
constexpr int DROP_SETTLE_US = 50000;
// Modes wider than this are never tried.
constexpr int MAX_MODE_WIDTH = 1920;
// A running output at least this wide is taken over as it is.
constexpr int MIN_KEPT_WIDTH = 1200;
