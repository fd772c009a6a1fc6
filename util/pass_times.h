#pragma once

// Benchmarks only: with QEV_PASS_TIMES set in the environment, the main loop's pass times are
// kept and every 5 seconds their median and 99th percentile over that time are printed as
// "Main loop pass: median N us, 99% N us, N passes.". Without it, a pass costs one test.
void note_main_loop_pass();
