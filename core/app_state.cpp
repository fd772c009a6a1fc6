/*
 * Defines the process-wide state; apart from web_port it starts as zero, null or false.
 */
#include "core/app_state.h"

int32_t saved_argc;
char** saved_argv;
bool board_is_zcu111;
bool board_is_rfsoc4x2;
int web_port = 80;
bool graphs_running = false;
bool adc_dac_initialized;
bool adc_dac_init_failed;
bool demo_ready;
