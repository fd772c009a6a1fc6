#pragma once

#include <cstdint>

// Shares the fabric's one FFT engine between the curves. Curves post requests every frame; one
// update step per main-loop pass serves the request that has waited longest, connecting its two
// sources to channels A and B, and restarts the engine once the last results were read.

constexpr int SCHEDULER_SOURCES = 16;

extern int32_t request_sequence;
extern bool single_requested[SCHEDULER_SOURCES];
extern int32_t single_stamp[SCHEDULER_SOURCES];
extern bool pair_requested[SCHEDULER_SOURCES][SCHEDULER_SOURCES];
extern int32_t pair_stamp[SCHEDULER_SOURCES][SCHEDULER_SOURCES];
// Sources on channels A and B; -1 forces a new choice.
extern int32_t selected_first;
extern int32_t selected_second;
// Channel B's source was asked for; false when it only fills the channel of a single request:
// no curve takes (or reads) that channel then.
extern bool selected_second_wanted;
extern bool results_consumed;
extern int32_t timeout_count;
// Bit n: a curve of source n took results since the pacing last looked (fft_pacing.h).
extern uint32_t fft_sources_fresh;
// Bit n: source n is held (fft_pacing.h): the update step serves no request of it.
extern uint32_t fft_sources_held;

// Builds the catalogues and maps the engine and its two input selects (once; a second call ends
// the program).
void data_init();

// A run left incomplete for 10 steps and FFT_STALL_AFTER_US while its curves wait for it: the
// engine is stalled (fft_engine_stalled). One line says so when it begins and one when a run
// completes again; meanwhile the curves look once a pass and the engine is started again only
// every FFT_STALL_RETRY_US, in case the start was lost (a fabric loaded anew).
constexpr int64_t FFT_STALL_AFTER_US = 100000;
constexpr int64_t FFT_STALL_RETRY_US = 250000;
// While the engine is stalled: when it is started again (monotonic us).
extern int64_t fft_stall_retry_us;

// An average restarts (a curve's reset): the next run is chosen afresh. A run still pending
// keeps its selection, so the curves of its sources read it when it completes.
void restart_fft_selection();

void request_source(int32_t n);
void renew_source(int32_t n);
void request_pair(int32_t first, int32_t second);
void renew_pair(int32_t first, int32_t second);
void mark_results_consumed();

void data_update_step();
