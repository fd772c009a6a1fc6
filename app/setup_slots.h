#pragma once

class menu;

// "Save Setup" and "Recall Setup": one entry per slot ("Setup 1" ...) that saves the setup in
// force to its slot, or puts the slot's setup in force.
menu* build_save_setup_menu();
menu* build_recall_setup_menu();
