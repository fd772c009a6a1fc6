#pragma once
// The trigger block on the fabric and the capture behind each trigger; the settings and the
// crossing search it uses are in core/trigger.h.

// Maps the trigger block and the time captures and programs the block's counts.
void setup_trigger_detection();
// One capture and the search for its crossing; main thread, while graphs run.
void trigger_capture();
