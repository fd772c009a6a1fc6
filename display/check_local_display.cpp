#include "display/displays.h"

// No local monitor support yet: the DisplayPort output set-up has not been written, so the
// program runs with browsers only.
void check_local_display(displays*, int) {}
