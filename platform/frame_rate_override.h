#pragma once

// The browsers' frame limit as a host's environment sets it for tests and benchmarks
// (QEV_WEB_FRAME_RATE), or null. A board has none: its configuration file sets the limit.
const char* frame_rate_override();
