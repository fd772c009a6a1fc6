#pragma once

#include <cstdint>

// Process-wide state of QevApp, set during start-up.

// The command line as received; a restart into another configuration re-executes it.
extern int32_t saved_argc;
extern char** saved_argv;

// Board variant, from the command line or the configuration file.
extern bool board_is_zcu111;
extern bool board_is_rfsoc4x2;

// Port of the web server (-port, default 80).
extern int web_port;

// Graph data acquisition is on (main loop reads, menu sets).
extern bool graphs_running;
// Converter start-up result and start-up progress, shown by the start screen.
extern bool adc_dac_initialized;
extern bool adc_dac_init_failed;
extern bool demo_ready;
