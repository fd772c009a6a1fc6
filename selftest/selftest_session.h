#pragma once

#include "selftest/selftest_report.h"

// The self-test inside the running program, on the main thread: started from the "Self Test"
// page (or a remote `*TST?`), advanced one step per main-loop pass. The graphs' data acquisition
// rests while it runs (the main loop asks selftest_running(): the FFT engine and the generators
// are the test's), and the FFT scheduler starts afresh after it;
// the front panel shows "SELF TEST" and then the verdict; the result goes to the result file.
// A run takes about 1.5 s on the virtual bench; no pass is held longer than one engine run or the
// clock program's look at the chips.

// Starts a run; false when one is running already.
bool start_selftest();
bool selftest_running();
// The report of the run going on, or else of the last one (this program's, or the result file's);
// null when there has been none.
const selftest_report* current_selftest_report();
// Finished runs since the program started; a caller waiting for a verdict watches it change.
extern int selftest_runs_finished;

// Main loop, once per pass.
void step_selftest();
// Ends a run now, as its end does (generators silent, the result written, "cancelled" in it).
void cancel_selftest();

// Called on the main thread (outside the displays' lock) after each step that added lines, and
// with finished as the run ends, after the generators have gone silent: the application shows
// the lines and turns the generator menus' outputs off to match.
extern void (*selftest_news_hook)(bool finished);
