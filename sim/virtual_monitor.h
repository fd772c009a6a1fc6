#pragma once

#include <cstdint>

// Host build only: the virtual board's DisplayPort monitor and the card that drives it. The card
// is the file "card0" in the board directory: a header page with the monitor's state, then the
// memory of the dumb buffers, so that a mapping of a buffer is a mapping of that file and
// qev_board can read the frame being shown. The DisplayPort controller's registers live in
// physmem, where the program reads them; they follow the monitor's state.

constexpr int VIRTUAL_MONITOR_MAX_MODES = 16;
constexpr uint64_t VIRTUAL_CARD_HEADER_BYTES = 4096;
constexpr uint32_t VIRTUAL_CARD_MAGIC = 0x51455643;  // "QEVC"

// The card's one CRTC, encoder and DisplayPort connector.
constexpr uint32_t VIRTUAL_CRTC_ID = 41;
constexpr uint32_t VIRTUAL_ENCODER_ID = 42;
constexpr uint32_t VIRTUAL_CONNECTOR_ID = 43;
constexpr uint32_t VIRTUAL_DPMS_PROPERTY_ID = 2;
constexpr uint32_t VIRTUAL_EDID_PROPERTY_ID = 1;

// DisplayPort controller registers (offsets in bytes from its base).
constexpr uint32_t DP_CORE_BASE = 0xFD4A0000;
constexpr uint32_t DP_CORE_LENGTH = 1020;
constexpr uint32_t DP_TRAINING_PATTERN = 0x00C;
constexpr uint32_t DP_SCRAMBLING_DISABLE = 0x014;
constexpr uint32_t DP_TRANSMITTER_ENABLE = 0x080;
constexpr uint32_t DP_CORE_VERSION = 0x0FC;
constexpr uint32_t DP_MAIN_STREAM_WIDTH = 0x194;
constexpr uint32_t DP_MAIN_STREAM_HEIGHT = 0x198;
constexpr uint32_t DP_PHY_CLOCK_SELECT = 0x234;
constexpr uint32_t DP_PHY_STATUS = 0x280;
constexpr uint32_t DP_PHY_PLL_LOCKED = 0x10;

struct virtual_monitor_mode
{
  int32_t width;
  int32_t height;
  int32_t refresh_hz;
};

// How the link behaves when a mode is set.
constexpr int32_t VIRTUAL_LINK_TRAINS = 0;  // every mode of the monitor trains
constexpr int32_t VIRTUAL_LINK_FAILS = 1;   // training never ends (the checks never pass)

struct virtual_card_header
{
  uint32_t magic;
  int32_t attached;  // the connector is connected
  int32_t mode_count;
  virtual_monitor_mode modes[VIRTUAL_MONITOR_MAX_MODES];
  int32_t dpms;  // 0 on, 1 standby, 2 suspend, 3 off
  int32_t link;
  // The mode the CRTC runs (set by DRM_IOCTL_MODE_SETCRTC, or by qev_board for a monitor that
  // is already running when the program starts).
  int32_t crtc_mode_valid;
  virtual_monitor_mode crtc_mode;
  // The frame being shown: where its pixels are in the card file.
  int32_t shown_valid;
  int32_t shown_width, shown_height, shown_pitch;  // pitch in bytes
  uint64_t shown_offset;
  uint64_t flips;
  int64_t flip_due_ns;  // CLOCK_MONOTONIC time at which the pending flip is done
  // Tests: a flip stays pending until this is cleared, however slowly the machine runs.
  int32_t flips_held;
};
static_assert(sizeof(virtual_card_header) <= VIRTUAL_CARD_HEADER_BYTES);

// "<board dir>/card0".
const char* virtual_card_path();

// Opens the card file (creating it when create is set) and maps its header; the header of a new
// card has no monitor attached. Returns null on failure.
virtual_card_header* open_virtual_card(bool create, int* fd_out);
void close_virtual_card(virtual_card_header* header, int fd);

// Exclusive use of the monitor's state between qev_board and the program.
void lock_virtual_card(int fd);
void unlock_virtual_card(int fd);

// Whether the monitor shows the CRTC's mode: attached, switched on, a mode it lists, and a
// link that trains.
bool virtual_monitor_shows_picture(const virtual_card_header* header);

// Writes the DisplayPort controller's registers into physmem as the monitor's state leaves them.
void publish_virtual_dp_core(const virtual_card_header* header);

// Parses "1920x1080" or "1920x1080@60"; false when malformed.
bool parse_virtual_mode(const char* text, virtual_monitor_mode* mode);
