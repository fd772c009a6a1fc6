#pragma once

#include <string>

// Host build only: the virtual board's input devices. Each is a FIFO "<board dir>/input/eventN"
// that qev_board writes the kernel's 24-byte input records into; what kind of device it is
// (touch screen, mouse, keyboard) is kept beside it in "<board dir>/input-kind/eventN", outside
// the directory the program scans.

enum virtual_input_kind
{
  VIRTUAL_INPUT_NONE,
  VIRTUAL_INPUT_TOUCHSCREEN,
  VIRTUAL_INPUT_MOUSE,
  VIRTUAL_INPUT_KEYBOARD,
};

// The virtual touch screen's coordinate span, on both axes.
constexpr int VIRTUAL_TOUCH_MAX = 32767;

std::string virtual_input_dir();
// The virtual device for a path the program names ("/dev/input/event0"); empty for any path
// outside "/dev/input".
std::string virtual_input_path(const char* device_path);
virtual_input_kind virtual_input_kind_of(const std::string& device_name);
// Creates the device (FIFO and kind) when missing; false on failure.
bool create_virtual_input(const std::string& device_name, virtual_input_kind kind);
// The name ("eventN") of the first device of that kind, or empty.
std::string find_virtual_input(virtual_input_kind kind);
