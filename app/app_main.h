#pragma once

// QevApp: start-up, then the main loop; never returns.
[[noreturn]] int qev_main(int argc, char** argv);

// One pass of the main loop.
void main_loop_pass();
