#pragma once

// The folder where QevApp keeps its setup between runs: "/var/lib/qev" on the board (made when
// missing), the virtual board's directory on a host, so boards side by side keep their own.
const char* setup_state_directory();
