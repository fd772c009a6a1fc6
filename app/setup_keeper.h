#pragma once

// The setup survives the program: it is written to the state file whenever it changes (by a
// thread of its own, never the web server's) and read back at start-up, after "Restart" too.

// Start-up, once the menus exist: restores the state file's setup; a missing file leaves the
// defaults, a damaged or foreign one is reported in one line, set aside, and the defaults stay.
// Then starts the writer thread.
void restore_setup_at_start();

// Restores the setup of that file as start-up does, without the lock or the writer; true when
// one was restored.
bool restore_setup_from(const char* path);

// Main loop: a few times a second, hands the setup to the writer when it has changed.
void keep_setup();

// Writes a changed setup now, before the program replaces itself ("Restart"). Main thread,
// holding the multiplexer's lock (as the handlers do).
void write_setup_now();

// Saved setups by slot, 1 ... SETUP_SLOTS, in the same format beside the state file.
constexpr int SETUP_SLOTS = 4;
// False when the writer could not be asked (a slot number out of range).
bool save_setup_to_slot(int slot);
// True when the slot held a setup this board takes, which now is in force; a slot that is
// empty or damaged (reported and set aside) changes nothing.
bool recall_setup_from_slot(int slot);

// File names, for the README's reader and the tests.
const char* setup_state_path();
