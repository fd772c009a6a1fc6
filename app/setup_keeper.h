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

// Main loop: answers finished saves, and a few times a second hands the setup to the writer
// when it has changed.
void keep_setup();

// The writer thread, which restore_setup_at_start starts (and tests without a multiplexer).
void start_setup_writer();

// Hands a changed setup to the writer and waits until it is on the disk (a few seconds at
// most), before the program replaces itself ("Restart"). Main thread, holding the multiplexer's
// lock (as the handlers do); the writer takes no lock of the displays.
void write_setup_now();

// Saved setups by slot, 1 ... SETUP_SLOTS, in the same format beside the state file.
constexpr int SETUP_SLOTS = 4;
// The answer to a save, on the main thread once the slot is written or failed (reason: why).
using setup_saved_answer = void (*)(int slot, bool saved, const char* reason);
// Hands the setup to the writer for the slot; answer follows. False when the writer could not
// be asked (none yet, a slot number out of range).
bool save_setup_to_slot(int slot, setup_saved_answer answer);
// Gives the answers of the saves written since the last call (keep_setup calls it every pass).
// Main thread, holding the multiplexer's lock.
void answer_saved_setups();
// True when the slot held a setup this board takes, which now is in force; a slot that is
// empty or damaged (reported and set aside) changes nothing. A slot still being written is
// recalled from the text handed to the writer: no disk is waited for.
bool recall_setup_from_slot(int slot);

// File names, for the README's reader and the tests.
const char* setup_state_path();
