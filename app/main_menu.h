#pragma once

#include "toolkit/widgets/menu.h"

class display;
class menu_adc_control;
class menu_dac_control;

// The menu tree the user reaches from the top-left corner. Built once at
// start-up; entries of later subsystems join as they exist.
extern menu* main_menu;
extern menu* graph_setup_menu;
// The converter menus by software number, for the sampling-rate change.
extern menu_adc_control* adc_control_menus[8];
extern menu_dac_control* dac_control_menus[8];
// What "Go to Graphs" says when there is no graph to show.
constexpr const char* NO_GRAPH_MESSAGE =
    "No graph yet: in \"Graph Setup\" tap \"New Graph\" and choose a source.";

// Builds "Main menu" with its entries and returns it (not yet shown).
menu* build_main_menu();

// Most graphs the "Graph Setup" menu holds.
constexpr int MAX_GRAPHS = 12;

// Actions behind the entries; `argument` is the Graph Setup menu.
void new_graph_action(menu_action* entry, int selected, void* argument);
void go_to_graphs_action(menu_action* entry, int selected, void* argument);

// Adds `name` under `directory` to `parent`: a document entry when the
// folder holds its first page "<name>_001.svg", a sub-menu for its folders.
void add_document_menu(menu* parent, const char* directory, const char* name);

// Start-up: builds the menus and puts the main menu into pane 1 of the multiplexer.
void build_menus();
