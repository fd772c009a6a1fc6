#pragma once

// Start-up of the display: the multiplexer with the web server, the corner areas, the
// start screen and its first draw.
void start_display();
