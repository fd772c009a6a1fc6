#pragma once

// One QevApp per board: the one running holds a lock on "qevapp.lock" in the board's state
// directory (beside the setup file) for as long as it runs, with its pid written in it. The
// lock goes with the process however it ends and is not inherited by the programs it starts; a
// restart takes it afresh.

// Takes the lock; false when another process holds it (its pid in *holder, 0 when unreadable).
// A lock file that cannot be made takes no lock and says true.
bool take_instance_lock(int* holder);
