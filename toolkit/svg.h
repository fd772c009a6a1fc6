#pragma once
// SVG pictures on pixel-buffer panels with librsvg and cairo, composited
// through the target's blend_pixel. Sizes (w, h): both 0 fits the whole target
// keeping the aspect and centres; both given stretches; one given takes the
// other from the target's full size and centres on that axis.

#include "toolkit/panel.h"

// Intrinsic size of an SVG file, each dimension rounded up; false if unreadable
// or if the file gives no size.
bool global_svg_dimensions(const char* file, int* w, int* h);

// From a file: false (with a message) when it cannot be read or rendered.
bool global_draw_svg(panel* target, const char* file, int x, int y, int w, int h);

// From a document in memory: one that cannot be parsed or rendered ends the
// program with status 20 after its message.
bool global_draw_svg(panel* target, const char* svg, int length, int x, int y, int w, int h);

// Filled disc and triangle as small SVG documents drawn through the panel's
// own draw_svg_data.
void svg_draw_circle(panel* p, color c, float cx, float cy, float radius);
void svg_draw_triangle(panel* p, color c, float x0, float y0, float x1, float y1, float x2,
                       float y2);
