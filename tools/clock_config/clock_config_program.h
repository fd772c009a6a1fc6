#pragma once

// qev_clock_config: the whole program; returns its exit status.
int clock_config_main(int argc, char** argv);
