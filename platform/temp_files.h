#pragma once

// Where the board's programs leave files for each other in "/tmp". On a host the virtual board
// keeps them in its own directory, so boards side by side do not share them.
const char* freqs_file_path();
// The self-test's state for the front-panel program.
const char* selftest_status_path();
