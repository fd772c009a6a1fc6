#pragma once

// QevApp: start-up, then the main loop; never returns.
[[noreturn]] int qev_main(int argc, char** argv);

#include <string>

// Sets the board variant from the command line's name, or else the file's, and says which.
void choose_board(const std::string& command_line_board);

// One pass of the main loop.
void main_loop_pass();
