#pragma once

// Start-up steps 5 to 7: the display multiplexer with the web server, the corner areas, the
// start screen and its first draw.
void start_display();
