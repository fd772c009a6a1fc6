/*
 * Builds lists of evdev records from the command line and writes them to the virtual board's touch
 * screen, mouse or keyboard. Each command checks its arguments, closes each group of records with
 * sync and passes the list to send; touch positions first go from pixels to device units through
 * touch_scale and raw. A list goes out in one write; held taps and drags use several, with pauses
 * between them. Bad arguments print a usage and, like a missing device, return
 * EXIT_ENVIRONMENT_FAILURE.
 */
#include "sim/board_command.h"
#include "sim/virtual_input.h"
#include "sim/virtual_monitor.h"
#include "util/exit_status.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// qev_board touch, mouse and key: the kernel's input records written into the virtual board's
// input devices, as a touch screen, a mouse and a keyboard would send them.

namespace {

using records = std::vector<input_event>;

void add(records& r, uint16_t type, uint16_t code, int32_t value)
{
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  r.push_back(e);
}

// SYN_REPORT ends a packet: a reader takes the records before it as one simultaneous change.
void sync(records& r)
{
  add(r, EV_SYN, SYN_REPORT, 0);
}

int send(virtual_input_kind kind, const records& r)
{
  std::string name = find_virtual_input(kind);
  if (name.empty())
  {
    printf(
        "The virtual board has no such input device (\"qev_board monitor attach\" makes "
        "them).\n");
    return EXIT_ENVIRONMENT_FAILURE;
  }
  std::string path = virtual_input_dir() + "/" + name;
  // On a FIFO, O_NONBLOCK makes this fail at once when no reader has it open, where a plain open
  // would wait for one.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
  {
    printf("Nobody reads \"%s\" (%s).\n", path.c_str(), strerror(errno));
    return EXIT_ENVIRONMENT_FAILURE;
  }
  size_t bytes = r.size() * sizeof(input_event);
  ssize_t written = write(fd, r.data(), bytes);
  close(fd);
  // A partial write counts as a failure too, since the reader may be left with an incomplete
  // packet.
  if (written != (ssize_t)bytes)
  {
    printf("Writing to \"%s\" failed.\n", path.c_str());
    return EXIT_ENVIRONMENT_FAILURE;
  }
  return 0;
}

bool number(const char* text, int* value)
{
  char* end;
  // strtol does not clear errno on success, so it has to start from zero. An empty text fails on
  // end == text, "12px" on what follows the digits.
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || end == text || *end || v < -100000 || v > 100000)
    return false;
  *value = (int)v;
  return true;
}

// The monitor's pixels in the touch screen's units (0 … VIRTUAL_TOUCH_MAX over the mode shown),
// rounded up so the program's scaling lands on the same pixel.
void touch_scale(int* width, int* height)
{
  *width = 1920;
  *height = 1080;
  // The size set above stays when no card can be opened or it has no valid mode.
  int fd;
  virtual_card_header* h = open_virtual_card(false, &fd);
  if (!h)
    return;
  if (h->crtc_mode_valid)
  {
    *width = h->crtc_mode.width;
    *height = h->crtc_mode.height;
  }
  close_virtual_card(h, fd);
}

int raw(int pixel, int size)
{
  if (pixel <= 0)
    return 0;
  // Adding size - 1 rounds the division up. With a maximum of 4095, say, and 1920 pixels, pixel
  // 960 is 2047.5 and becomes 2048; a reader computing 2048 * 1920 / 4095 gets 960 again, while
  // 2047 would give 959. Pixels beyond the far edge give the maximum.
  long long v = ((long long)pixel * VIRTUAL_TOUCH_MAX + size - 1) / size;
  return v > VIRTUAL_TOUCH_MAX ? VIRTUAL_TOUCH_MAX : (int)v;
}

int touch_usage()
{
  printf(
      "Usage: qev_board touch tap X Y [--fingers N] [--hold MS]\n"
      "       qev_board touch drag X0 Y0 X1 Y1 [--steps N]\n"
      "Positions are the monitor's pixels; extra fingers land 60 pixels apart to the right.\n");
  return EXIT_ENVIRONMENT_FAILURE;
}

int touch(int argc, char** argv)
{
  int w, h;
  touch_scale(&w, &h);
  if (argc >= 4 && strcmp(argv[1], "tap") == 0)
  {
    int x, y, fingers = 1, hold = 0;
    if (!number(argv[2], &x) || !number(argv[3], &y))
      return touch_usage();
    // Options come in pairs; a known name with a good value continues, anything else falls through
    // to the usage.
    for (int i = 4; i < argc; i += 2)
    {
      if (i + 1 >= argc)
        return touch_usage();
      if (strcmp(argv[i], "--fingers") == 0 && number(argv[i + 1], &fingers) && fingers >= 1 &&
          fingers <= 10)
        continue;
      if (strcmp(argv[i], "--hold") == 0 && number(argv[i + 1], &hold) && hold >= 0)
        continue;
      return touch_usage();
    }
    records down, up;
    for (int f = 0; f < fingers; f++)
    {
      // Each finger has a slot of its own: a tracking id of 0 or more starts a contact there, -1
      // ends it. With X = 300 and three fingers they land at 300, 360 and 420. BTN_TOUCH follows
      // once for all of them.
      add(down, EV_ABS, ABS_MT_SLOT, f);
      add(down, EV_ABS, ABS_MT_TRACKING_ID, 100 + f);
      add(down, EV_ABS, ABS_MT_POSITION_X, raw(x + 60 * f, w));
      add(down, EV_ABS, ABS_MT_POSITION_Y, raw(y, h));
      add(up, EV_ABS, ABS_MT_SLOT, f);
      add(up, EV_ABS, ABS_MT_TRACKING_ID, -1);
    }
    add(down, EV_KEY, BTN_TOUCH, 1);
    sync(down);
    add(up, EV_KEY, BTN_TOUCH, 0);
    sync(up);
    if (hold == 0)
    {
      // One write: the program reads the lift right after the touch, a tap however busy it is.
      down.insert(down.end(), up.begin(), up.end());
      return send(VIRTUAL_INPUT_TOUCHSCREEN, down);
    }
    int result = send(VIRTUAL_INPUT_TOUCHSCREEN, down);
    if (result)
      return result;
    usleep((useconds_t)hold * 1000);
    return send(VIRTUAL_INPUT_TOUCHSCREEN, up);
  }
  if (argc >= 6 && strcmp(argv[1], "drag") == 0)
  {
    int x0, y0, x1, y1, steps = 10;
    if (!number(argv[2], &x0) || !number(argv[3], &y0) || !number(argv[4], &x1) ||
        !number(argv[5], &y1))
      return touch_usage();
    if (argc == 8 && strcmp(argv[6], "--steps") == 0)
    {
      if (!number(argv[7], &steps) || steps < 1)
        return touch_usage();
    }
    else if (argc != 6)
      return touch_usage();
    records down;
    add(down, EV_ABS, ABS_MT_SLOT, 0);
    add(down, EV_ABS, ABS_MT_TRACKING_ID, 200);
    add(down, EV_ABS, ABS_MT_POSITION_X, raw(x0, w));
    add(down, EV_ABS, ABS_MT_POSITION_Y, raw(y0, h));
    add(down, EV_KEY, BTN_TOUCH, 1);
    sync(down);
    int result = send(VIRTUAL_INPUT_TOUCHSCREEN, down);
    // Past the tap limit, so the touch is a press before it moves.
    usleep(200000);
    // Each position is computed from the start, not from the last one, so rounding does not add up
    // and the last step lands on the end: 0 to 100 in 3 steps gives 33, 66, 100. The slot chosen
    // at the touch still holds, so moves need not name it.
    for (int s = 1; s <= steps && result == 0; s++)
    {
      records move;
      add(move, EV_ABS, ABS_MT_POSITION_X, raw(x0 + (x1 - x0) * s / steps, w));
      add(move, EV_ABS, ABS_MT_POSITION_Y, raw(y0 + (y1 - y0) * s / steps, h));
      sync(move);
      result = send(VIRTUAL_INPUT_TOUCHSCREEN, move);
      usleep(20000);
    }
    records up;
    add(up, EV_ABS, ABS_MT_TRACKING_ID, -1);
    add(up, EV_KEY, BTN_TOUCH, 0);
    sync(up);
    return result ? result : send(VIRTUAL_INPUT_TOUCHSCREEN, up);
  }
  return touch_usage();
}

int mouse_usage()
{
  printf(
      "Usage: qev_board mouse move X Y      (to that pixel: first to the top-left corner)\n"
      "       qev_board mouse by DX DY\n"
      "       qev_board mouse click [left|middle|right]\n"
      "       qev_board mouse wheel N\n");
  return EXIT_ENVIRONMENT_FAILURE;
}

int mouse(int argc, char** argv)
{
  records r;
  int a, b;
  if (argc == 4 && (strcmp(argv[1], "move") == 0 || strcmp(argv[1], "by") == 0) &&
      number(argv[2], &a) && number(argv[3], &b))
  {
    if (strcmp(argv[1], "move") == 0)
    {
      // A mouse reports only motion, so the first packet pushes far past the corner and relies on
      // the reader to stop the pointer there; counted from that corner, the second packet's X and
      // Y are the pixel itself.
      add(r, EV_REL, REL_X, -100000);
      add(r, EV_REL, REL_Y, -100000);
      sync(r);
    }
    add(r, EV_REL, REL_X, a);
    add(r, EV_REL, REL_Y, b);
    sync(r);
    return send(VIRTUAL_INPUT_MOUSE, r);
  }
  if ((argc == 2 || argc == 3) && strcmp(argv[1], "click") == 0)
  {
    uint16_t button = BTN_LEFT;
    if (argc == 3)
    {
      if (strcmp(argv[2], "middle") == 0)
        button = BTN_MIDDLE;
      else if (strcmp(argv[2], "right") == 0)
        button = BTN_RIGHT;
      else if (strcmp(argv[2], "left") != 0)
        return mouse_usage();
    }
    // Press and release need a packet each, or they would count as simultaneous.
    add(r, EV_KEY, button, 1);
    sync(r);
    add(r, EV_KEY, button, 0);
    sync(r);
    return send(VIRTUAL_INPUT_MOUSE, r);
  }
  if (argc == 3 && strcmp(argv[1], "wheel") == 0 && number(argv[2], &a))
  {
    add(r, EV_REL, REL_WHEEL, a);
    sync(r);
    return send(VIRTUAL_INPUT_MOUSE, r);
  }
  return mouse_usage();
}

int key(int argc, char** argv)
{
  records r;
  for (int i = 1; i < argc; i++)
  {
    int code;
    // Codes are checked while the list is built, so one bad code means nothing is sent. "key 30 1"
    // makes eight records: press, sync, release, sync for each code.
    if (!number(argv[i], &code) || code <= 0 || code >= KEY_MAX)
    {
      printf("Usage: qev_board key CODE...   (evdev key codes; each is pressed and released)\n");
      return EXIT_ENVIRONMENT_FAILURE;
    }
    add(r, EV_KEY, (uint16_t)code, 1);
    sync(r);
    add(r, EV_KEY, (uint16_t)code, 0);
    sync(r);
  }
  if (r.empty())
  {
    printf("Usage: qev_board key CODE...   (evdev key codes; each is pressed and released)\n");
    return EXIT_ENVIRONMENT_FAILURE;
  }
  return send(VIRTUAL_INPUT_KEYBOARD, r);
}

// Constructed in the order they stand here, so the usage lists touch, mouse and key in that order.
board_command_registration touch_registration(
    {"touch", "tap X Y [--fingers N] [--hold MS] | drag X0 Y0 X1 Y1 [--steps N]",
     "Touches the monitor's touch screen at its pixels.", touch});
board_command_registration mouse_registration(
    {"mouse", "move X Y | by DX DY | click [BUTTON] | wheel N",
     "Moves the mouse, clicks a button or turns the wheel.", mouse});
board_command_registration key_registration(
    {"key", "CODE...", "Presses and releases keys (evdev key codes, 1 = Esc, 30 = A).", key});

}  // namespace
