#pragma once

#include <csignal>

// The disposition of SIGINT before the program's own.
extern struct sigaction previous_sigint_action;

// Shuts the converters down when the program exits and when it is interrupted (SIGINT); the
// interrupt then ends the program by the disposition it had before.
void install_converter_shutdown();
