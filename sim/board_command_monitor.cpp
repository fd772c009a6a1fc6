/*
 * Handles the monitor subcommand of the virtual board. monitor() opens the shared card, holds its
 * lock while one action reads or changes the header, then unlocks and closes it. attach and set
 * edit a copy of the header, which replaces the real one only after the whole option list parses;
 * changes to the header are followed by publish_virtual_dp_core. save, pixel and count go through
 * read_frame, which copies the shown frame into a panel that the caller deletes.
 */
#include "sim/board_command.h"
#include "sim/virtual_input.h"
#include "sim/virtual_monitor.h"
#include "toolkit/backing_panel.h"
#include "toolkit/panel_png.h"
#include "util/exit_status.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// qev_board monitor: the DisplayPort monitor of the virtual board, with the touch screen, mouse
// and keyboard that come with it.

namespace {

// Indexed by the dpms value in the card header: apply_options stores the position of the matching
// name and print_status looks it up again, so order and length must stay in step with both.
const char* const DPMS_NAMES[] = {"on", "standby", "suspend", "off"};

int usage()
{
  printf(
      "Usage: qev_board monitor attach|set [--modes WxH[@HZ],...] [--running WxH] "
      "[--link trains|fails] [--dpms on|standby|suspend|off]\n"
      "       qev_board monitor detach\n"
      "       qev_board monitor status\n"
      "       qev_board monitor save FILE.png\n");
  return EXIT_ENVIRONMENT_FAILURE;
}

// Entries are written into h->modes as they parse, but mode_count changes only at the end. A bad
// entry therefore leaves h half changed, which is harmless only because monitor() passes a copy
// that it drops on failure.
bool parse_modes(const char* list, virtual_card_header* h)
{
  int count = 0;
  std::string text = list;
  size_t start = 0;
  // With <=, a trailing comma still hands an empty last item to the parser instead of being
  // silently dropped: for "A," the second pass starts at 2, equal to the size.
  while (start <= text.size())
  {
    size_t comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The count is tested first, so a list with too many entries fails before modes[count] is
    // touched.
    if (count == VIRTUAL_MONITOR_MAX_MODES || !parse_virtual_mode(item.c_str(), &h->modes[count]))
      return false;
    count++;
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  h->mode_count = count;
  return true;
}

// Applies the options to the state; false on a bad option.
bool apply_options(int argc, char** argv, virtual_card_header* h)
{
  for (int i = 2; i < argc; i++)
  {
    const char* option = argv[i];
    // Options come in pairs, so a last option without a value is rejected whatever its name.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value)
      return false;
    i++;
    if (strcmp(option, "--modes") == 0)
    {
      if (!parse_modes(value, h))
        return false;
    }
    else if (strcmp(option, "--running") == 0)
    {
      virtual_monitor_mode m;
      if (!parse_virtual_mode(value, &m))
        return false;
      h->crtc_mode = m;
      h->crtc_mode_valid = 1;
    }
    else if (strcmp(option, "--link") == 0)
    {
      if (strcmp(value, "trains") == 0)
        h->link = VIRTUAL_LINK_TRAINS;
      else if (strcmp(value, "fails") == 0)
        h->link = VIRTUAL_LINK_FAILS;
      else
        return false;
    }
    else if (strcmp(option, "--dpms") == 0)
    {
      int found = -1;
      for (int k = 0; k < 4; k++)
        if (strcmp(value, DPMS_NAMES[k]) == 0)
          found = k;
      if (found < 0)
        return false;
      h->dpms = found;
    }
    else
      return false;
  }
  return true;
}

// Declared early for save_frame. On true the caller owns *out and must delete it; on false *out is
// not set.
bool read_frame(virtual_card_header* h, int fd, backing_panel** out);

int save_frame(virtual_card_header* h, int fd, const char* file)
{
  backing_panel* frame;
  if (!read_frame(h, fd, &frame))
    return EXIT_ENVIRONMENT_FAILURE;
  bool saved = save_panel_png(frame, file);
  delete frame;
  if (!saved)
    return EXIT_ENVIRONMENT_FAILURE;
  printf("Saved the shown %dx%d frame to \"%s\".\n", h->shown_width, h->shown_height, file);
  return 0;
}

// Reads the shown frame into a panel; false when there is none.
bool read_frame(virtual_card_header* h, int fd, backing_panel** out)
{
  if (!h->shown_valid)
  {
    printf("The monitor shows no frame.\n");
    return false;
  }
  auto* frame = new backing_panel(h->shown_width, h->shown_height);
  size_t row_bytes = (size_t)h->shown_width * 2;
  // Rows are packed in the panel but shown_pitch bytes apart in the card, so each is read
  // separately. With a width of 1920 and a pitch of 4096, row 2 is 3840 bytes from shown_offset +
  // 8192. A short read counts as failure.
  for (int y = 0; y < h->shown_height; y++)
    if (pread(fd, frame->pixels + (size_t)y * h->shown_width, row_bytes,
              (off_t)(h->shown_offset + (uint64_t)y * h->shown_pitch)) != (ssize_t)row_bytes)
    {
      printf("The shown frame cannot be read.\n");
      delete frame;
      return false;
    }
  *out = frame;
  return true;
}

// "pixel X Y" prints the colour there; "count COLOR" how many pixels have exactly that colour.
int inspect_frame(virtual_card_header* h, int fd, int argc, char** argv)
{
  // The frame is read before the arguments are checked, so with no frame shown even a malformed
  // command reports that instead of the usage.
  backing_panel* frame;
  if (!read_frame(h, fd, &frame))
    return EXIT_ENVIRONMENT_FAILURE;
  int result = 0;
  if (strcmp(argv[1], "pixel") == 0 && argc == 4)
  {
    int x = atoi(argv[2]), y = atoi(argv[3]);
    if (frame->contains({x, y}))
      printf("0x%04X\n", frame->get_pixel({x, y}));
    else
      result = usage();
  }
  else if (strcmp(argv[1], "count") == 0 && argc == 3)
  {
    // Base 0 takes hexadecimal or decimal: 0xF800 and 63488 count the same colour.
    unsigned c = (unsigned)strtoul(argv[2], nullptr, 0);
    long n = 0;
    for (int y = 0; y < frame->height; y++)
      for (int x = 0; x < frame->width; x++)
        n += frame->get_pixel({x, y}) == c;
    printf("%ld\n", n);
  }
  else
    result = usage();
  delete frame;
  return result;
}

void print_status(const virtual_card_header* h)
{
  // The mask keeps the index inside the four names whatever the header holds.
  printf("monitor %s, dpms %s, link %s\nmodes:", h->attached ? "attached" : "detached",
         DPMS_NAMES[h->dpms & 3], h->link == VIRTUAL_LINK_TRAINS ? "trains" : "fails");
  for (int i = 0; i < h->mode_count; i++)
    printf(" %dx%d@%d", h->modes[i].width, h->modes[i].height, h->modes[i].refresh_hz);
  printf("\n");
  if (h->crtc_mode_valid)
    printf("running %dx%d, %s\n", h->crtc_mode.width, h->crtc_mode.height,
           virtual_monitor_shows_picture(h) ? "showing a picture" : "no picture");
  else
    printf("no mode set\n");
  printf("flips %llu\n", (unsigned long long)h->flips);
}

int monitor(int argc, char** argv)
{
  if (argc < 2)
    return usage();
  const char* what = argv[1];
  bool create = strcmp(what, "attach") == 0;
  int fd;
  virtual_card_header* h = open_virtual_card(create, &fd);
  if (!h)
  {
    printf("The virtual board has no monitor card (\"qev_board monitor attach\" makes one).\n");
    return EXIT_ENVIRONMENT_FAILURE;
  }
  int result = 0;
  // Held for the whole action, so the copy, edit and write-back of set cannot interleave with
  // another holder of the lock.
  lock_virtual_card(fd);
  if (strcmp(what, "attach") == 0 || strcmp(what, "set") == 0)
  {
    virtual_card_header next = *h;
    // attach starts from these defaults, while set keeps the current values. "attach --modes
    // 800x600@60" ends with one mode, because parse_modes overwrites the first entry and sets
    // mode_count to 1.
    if (create)
    {
      next.attached = 1;
      next.dpms = 0;
      next.link = VIRTUAL_LINK_TRAINS;
      next.crtc_mode_valid = 0;
      next.mode_count = 3;
      next.modes[0] = {1920, 1080, 60};
      next.modes[1] = {1280, 720, 60};
      next.modes[2] = {1024, 768, 60};
    }
    if (apply_options(argc, argv, &next))
    {
      *h = next;
      publish_virtual_dp_core(h);
    }
    else
      result = usage();
  }
  else if (strcmp(what, "detach") == 0 && argc == 2)
  {
    // The mode list, link and dpms values stay in the header; a later set can still change them,
    // but only attach makes the monitor attached again.
    h->attached = 0;
    h->crtc_mode_valid = 0;
    publish_virtual_dp_core(h);
  }
  else if (strcmp(what, "status") == 0 && argc == 2)
    print_status(h);
  else if (strcmp(what, "save") == 0 && argc == 3)
    result = save_frame(h, fd, argv[2]);
  else if (strcmp(what, "pixel") == 0 || strcmp(what, "count") == 0)
    result = inspect_frame(h, fd, argc, argv);
  else
    result = usage();
  // Branches above set result rather than return, so that every action reaches this unlock and
  // close.
  unlock_virtual_card(fd);
  close_virtual_card(h, fd);
  // A touch monitor comes with its touch screen; a mouse and a keyboard sit beside it.
  if (create && result == 0 &&
      !(create_virtual_input("event0", VIRTUAL_INPUT_TOUCHSCREEN) &&
        create_virtual_input("event1", VIRTUAL_INPUT_MOUSE) &&
        create_virtual_input("event2", VIRTUAL_INPUT_KEYBOARD)))
  {
    // The card is already marked attached and stays so; only the message and exit status tell of
    // the failure.
    printf("The virtual input devices cannot be made.\n");
    result = EXIT_ENVIRONMENT_FAILURE;
  }
  return result;
}

// monitor() is local to this file, so the pointer given here is how the command dispatcher reaches
// it.
board_command_registration registration(
    {"monitor", "attach|set|detach|status|save|pixel|count ...",
     "The DisplayPort monitor: attach (modes, a running mode, link behaviour, power), detach, "
     "print its state, or save the frame it shows as PNG.",
     monitor});

}  // namespace
