#pragma once

// Start-up, once the menus are built: the instrument's commands into the SCPI table and the
// server on the configuration file's scpi_port and scpi_listen_address (port 0: none).
void start_remote_control();

// Main loop, where input is taken: the clients' messages run, under the multiplexer's lock as
// input events do, and what they set takes effect.
void remote_control_step();
