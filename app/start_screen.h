#pragma once

class multiwindow_multipane;

// Shows the start screen in the current pane of m (the multiplexer): the corner areas stay,
// every other window of the pane goes.
void show_start_screen(multiwindow_multipane* m);
