/*
 * Answers the DRM mode-setting requests inside the process. Handles, framebuffer ids and buffer
 * placement are kept in one record in memory, while the monitor's state and the description of the
 * shown frame live in the card file's header. drm_card_ioctl checks the descriptor under a lock
 * and hands the argument record to one handler per request. A buffer has to be created and then
 * registered with add_fb before set_crtc or page_flip can find it; its pixels are reached through
 * map_dumb followed by drm_card_map.
 */
#include "platform/drm_card.h"

#include "sim/virtual_monitor.h"

#include <libdrm/drm.h>
#include <libdrm/drm_mode.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

// The virtual card: one CRTC, one encoder, one DisplayPort connector to the virtual monitor.
// Dumb buffers are regions of the card file after its header; a page flip shows a buffer at
// once and stays pending until the next vertical blank of the mode's refresh rate.

namespace {

const int MAX_BUFFERS = 64;
const uint32_t FIRST_HANDLE = 1;
const uint32_t FIRST_FB_ID = 100;

struct dumb_buffer
{
  bool used = false;
  uint32_t handle = 0;
  uint32_t fb_id = 0;  // 0 until registered
  uint32_t width = 0, height = 0, pitch = 0;
  uint64_t offset = 0, size = 0;
};

// Replaced as a whole on open and on close, so buffers last no longer than the descriptor and
// numbering starts again with each open.
struct open_card
{
  int fd = -1;
  virtual_card_header* header = nullptr;
  dumb_buffer buffers[MAX_BUFFERS];
  uint32_t next_handle = FIRST_HANDLE;
  uint32_t next_fb_id = FIRST_FB_ID;
};

// Guards the record below in open, ioctl and close. The handlers rely on drm_card_ioctl holding it
// and must not take it again, since the mutex is not recursive.
std::mutex card_lock;
open_card card;  // the program opens the card once at a time

int fail(int error)
{
  errno = error;
  return -1;
}

int64_t monotonic_ns()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// DRM records carry user pointers as 64-bit integers. A zero pointer or a zero count copies
// nothing.
template <typename T>
void copy_out(uint64_t pointer, const T* items, uint32_t count)
{
  if (pointer && count)
    memcpy(reinterpret_cast<void*>(pointer), items, sizeof(T) * count);
}

// Adds fixed blanking of 160 pixels and 30 lines to the visible size. The clock is in kHz:
// 1920x1080 at 60 Hz gives totals of 2080 and 1110, and 2080 * 1110 * 60 / 1000 = 138528.
drm_mode_modeinfo mode_info(const virtual_monitor_mode& m)
{
  drm_mode_modeinfo info{};
  info.hdisplay = (uint16_t)m.width;
  info.hsync_start = (uint16_t)(m.width + 48);
  info.hsync_end = (uint16_t)(m.width + 80);
  info.htotal = (uint16_t)(m.width + 160);
  info.vdisplay = (uint16_t)m.height;
  info.vsync_start = (uint16_t)(m.height + 3);
  info.vsync_end = (uint16_t)(m.height + 8);
  info.vtotal = (uint16_t)(m.height + 30);
  info.vrefresh = (uint32_t)m.refresh_hz;
  info.clock = (uint32_t)((int64_t)info.htotal * info.vtotal * m.refresh_hz / 1000);
  snprintf(info.name, sizeof info.name, "%dx%d", m.width, m.height);
  return info;
}

dumb_buffer* buffer_by_handle(uint32_t handle)
{
  for (dumb_buffer& b : card.buffers)
    if (b.used && b.handle == handle)
      return &b;
  return nullptr;
}

dumb_buffer* buffer_by_fb(uint32_t fb_id)
{
  // An id of 0 has to be refused, or it would match the first buffer in use that has not been
  // registered.
  for (dumb_buffer& b : card.buffers)
    if (b.used && b.fb_id == fb_id && fb_id != 0)
      return &b;
  return nullptr;
}

// First fit after the header among the buffers in use.
uint64_t place_buffer(uint64_t size)
{
  uint64_t offset = VIRTUAL_CARD_HEADER_BYTES;
  for (;;)
  {
    // Each overlap moves the offset to the end of the buffer in the way, and the scan then repeats
    // because the new place may overlap a buffer already passed. With H the header size, 8192
    // bytes used at H and 4096 at H + 12288, a request for 8192 moves to H + 8192, where the gap
    // is too short, and settles at H + 16384. The offset only grows, so the loop ends.
    bool moved = false;
    for (const dumb_buffer& b : card.buffers)
      if (b.used && offset < b.offset + b.size && b.offset < offset + size)
      {
        offset = b.offset + b.size;
        moved = true;
      }
    if (!moved)
      return offset;
  }
}

void show(virtual_card_header* h, const dumb_buffer& b)
{
  h->shown_width = (int32_t)b.width;
  h->shown_height = (int32_t)b.height;
  h->shown_pitch = (int32_t)b.pitch;
  h->shown_offset = b.offset;
  h->shown_valid = 1;
  // Counts mode sets as well as page flips, since both come through here.
  h->flips++;
}

int get_resources(drm_mode_card_res* r)
{
  uint32_t crtc = VIRTUAL_CRTC_ID, encoder = VIRTUAL_ENCODER_ID, connector = VIRTUAL_CONNECTOR_ID;
  uint32_t fbs[MAX_BUFFERS];
  uint32_t fb_count = 0;
  for (const dumb_buffer& b : card.buffers)
    if (b.used && b.fb_id)
      fbs[fb_count++] = b.fb_id;
  // A list is copied only when the caller's array can hold it, but the true counts are reported
  // regardless. Callers can therefore ask once with zero counts, allocate, and ask again.
  if (r->count_fbs >= fb_count)
    copy_out(r->fb_id_ptr, fbs, fb_count);
  if (r->count_crtcs >= 1)
    copy_out(r->crtc_id_ptr, &crtc, 1);
  if (r->count_connectors >= 1)
    copy_out(r->connector_id_ptr, &connector, 1);
  if (r->count_encoders >= 1)
    copy_out(r->encoder_id_ptr, &encoder, 1);
  r->count_fbs = fb_count;
  r->count_crtcs = r->count_connectors = r->count_encoders = 1;
  r->min_width = r->min_height = 1;
  r->max_width = r->max_height = 8192;
  return 0;
}

int get_connector(drm_mode_get_connector* c)
{
  if (c->connector_id != VIRTUAL_CONNECTOR_ID)
    return fail(ENOENT);
  virtual_card_header* h = card.header;
  // The attachment, modes and DPMS state are copied under one lock, so the answer describes a
  // single moment even if the monitor is changed meanwhile.
  lock_virtual_card(card.fd);
  bool attached = h->attached;
  // A detached monitor reports no modes, whatever the header still lists.
  uint32_t mode_count = attached ? (uint32_t)h->mode_count : 0;
  drm_mode_modeinfo modes[VIRTUAL_MONITOR_MAX_MODES];
  for (uint32_t i = 0; i < mode_count; i++)
    modes[i] = mode_info(h->modes[i]);
  uint32_t props[2] = {VIRTUAL_EDID_PROPERTY_ID, VIRTUAL_DPMS_PROPERTY_ID};
  uint64_t values[2] = {0, (uint64_t)h->dpms};
  unlock_virtual_card(card.fd);
  uint32_t encoder = VIRTUAL_ENCODER_ID;
  if (c->count_modes >= mode_count)
    copy_out(c->modes_ptr, modes, mode_count);
  if (c->count_props >= 2)
  {
    copy_out(c->props_ptr, props, 2);
    copy_out(c->prop_values_ptr, values, 2);
  }
  if (c->count_encoders >= 1)
    copy_out(c->encoders_ptr, &encoder, 1);
  c->count_modes = mode_count;
  c->count_props = 2;
  c->count_encoders = 1;
  c->encoder_id = attached ? VIRTUAL_ENCODER_ID : 0;
  c->connector_type = DRM_MODE_CONNECTOR_DisplayPort;
  c->connector_type_id = 1;
  // DRM's values for connected and disconnected.
  c->connection = attached ? 1 : 2;
  c->mm_width = attached ? 527 : 0;
  c->mm_height = attached ? 296 : 0;
  return 0;
}

int get_properties(drm_mode_obj_get_properties* p)
{
  if (p->obj_id != VIRTUAL_CONNECTOR_ID || p->obj_type != DRM_MODE_OBJECT_CONNECTOR)
    return fail(ENOENT);
  lock_virtual_card(card.fd);
  uint32_t props[2] = {VIRTUAL_EDID_PROPERTY_ID, VIRTUAL_DPMS_PROPERTY_ID};
  uint64_t values[2] = {0, (uint64_t)card.header->dpms};
  unlock_virtual_card(card.fd);
  if (p->count_props >= 2)
  {
    copy_out(p->props_ptr, props, 2);
    copy_out(p->prop_values_ptr, values, 2);
  }
  p->count_props = 2;
  return 0;
}

int get_encoder(drm_mode_get_encoder* e)
{
  if (e->encoder_id != VIRTUAL_ENCODER_ID)
    return fail(ENOENT);
  e->encoder_type = DRM_MODE_ENCODER_TMDS;
  e->crtc_id = VIRTUAL_CRTC_ID;
  e->possible_crtcs = 1;
  e->possible_clones = 0;
  return 0;
}

int get_crtc(drm_mode_crtc* c)
{
  if (c->crtc_id != VIRTUAL_CRTC_ID)
    return fail(ENOENT);
  lock_virtual_card(card.fd);
  c->mode_valid = (uint32_t)card.header->crtc_mode_valid;
  c->mode = c->mode_valid ? mode_info(card.header->crtc_mode) : drm_mode_modeinfo{};
  unlock_virtual_card(card.fd);
  // The framebuffer and the connectors are reported as 0 even while a frame is shown, so this
  // record handed straight back to set_crtc is refused.
  c->fb_id = 0;
  c->x = c->y = 0;
  c->gamma_size = 0;
  c->count_connectors = 0;
  return 0;
}

int set_crtc(drm_mode_crtc* c)
{
  if (c->crtc_id != VIRTUAL_CRTC_ID)
    return fail(ENOENT);
  // A request without a mode, which in DRM turns the CRTC off, is not supported here.
  if (!c->mode_valid)
    return fail(EINVAL);
  if (c->count_connectors != 1 || !c->set_connectors_ptr ||
      *reinterpret_cast<uint32_t*>(c->set_connectors_ptr) != VIRTUAL_CONNECTOR_ID)
    return fail(EINVAL);
  dumb_buffer* b = buffer_by_fb(c->fb_id);
  // The buffer may be larger than the mode but has to cover it in both directions.
  if (!b || b->width < c->mode.hdisplay || b->height < c->mode.vdisplay)
    return fail(EINVAL);
  virtual_card_header* h = card.header;
  lock_virtual_card(card.fd);
  h->crtc_mode_valid = 1;
  // A mode without a refresh rate is taken as 60 Hz, because page_flip derives its period from
  // this value.
  h->crtc_mode = {c->mode.hdisplay, c->mode.vdisplay,
                  c->mode.vrefresh ? (int32_t)c->mode.vrefresh : 60};
  show(h, *b);
  // Drops any pending flip, including a held one, so the next page_flip is accepted at once.
  h->flip_due_ns = 0;
  publish_virtual_dp_core(h);
  unlock_virtual_card(card.fd);
  return 0;
}

int create_dumb(drm_mode_create_dumb* d)
{
  if (d->width == 0 || d->height == 0 || d->bpp != 16 || d->width > 8192 || d->height > 8192)
    return fail(EINVAL);
  dumb_buffer* free_slot = nullptr;
  for (dumb_buffer& b : card.buffers)
    if (!b.used)
    {
      free_slot = &b;
      break;
    }
  if (!free_slot)
    return fail(ENOMEM);
  // Rows padded to 1 KiB, so a pitch taken for the width shows at once.
  uint32_t pitch = (d->width * 2 + 1023) / 1024 * 1024;
  // Sizes are rounded up to whole 4096-byte pages, which keeps later offsets page-aligned for mmap
  // as long as the header's size is. For 1920x1080 the pitch is 3840 raised to 4096, giving
  // 4423680 bytes, already 1080 pages.
  uint64_t size = (uint64_t)pitch * d->height;
  size = (size + 4095) / 4096 * 4096;
  uint64_t offset = place_buffer(size);
  // Fresh buffers read zeros, as the kernel's do.
  fallocate(card.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)offset, (off_t)size);
  *free_slot = dumb_buffer{};
  free_slot->used = true;
  // Handles count up rather than name the slot, so the handle of a destroyed buffer does not reach
  // the one that took its slot.
  free_slot->handle = card.next_handle++;
  free_slot->width = d->width;
  free_slot->height = d->height;
  free_slot->pitch = pitch;
  free_slot->offset = offset;
  free_slot->size = size;
  d->handle = free_slot->handle;
  d->pitch = pitch;
  d->size = size;
  return 0;
}

int add_fb(drm_mode_fb_cmd* f)
{
  dumb_buffer* b = buffer_by_handle(f->handle);
  // The framebuffer may be smaller than the buffer, but the pitch has to be the one create_dumb
  // returned, not width * 2.
  if (!b || f->width > b->width || f->height > b->height || f->pitch != b->pitch || f->bpp != 16 ||
      f->depth != 16)
    return fail(EINVAL);
  // A buffer holds one id, so registering it again makes the earlier id unknown.
  b->fb_id = card.next_fb_id++;
  f->fb_id = b->fb_id;
  return 0;
}

int map_dumb(drm_mode_map_dumb* m)
{
  dumb_buffer* b = buffer_by_handle(m->handle);
  if (!b)
    return fail(EINVAL);
  // This is the buffer's real position in the card file, which drm_card_map passes on to mmap
  // unchanged.
  m->offset = b->offset;
  return 0;
}

int destroy_dumb(drm_mode_destroy_dumb* d)
{
  // Clearing the slot also forgets the framebuffer id and lets place_buffer give the region out
  // again. Mappings the caller made stay in place until it unmaps them.
  dumb_buffer* b = buffer_by_handle(d->handle);
  if (!b)
    return fail(EINVAL);
  *b = dumb_buffer{};
  return 0;
}

int page_flip(drm_mode_crtc_page_flip* f)
{
  if (f->crtc_id != VIRTUAL_CRTC_ID)
    return fail(ENOENT);
  dumb_buffer* b = buffer_by_fb(f->fb_id);
  if (!b)
    return fail(EINVAL);
  virtual_card_header* h = card.header;
  int64_t now = monotonic_ns();
  // A flip is pending until its due time has passed; no event is sent on completion, so callers
  // learn of it by trying again.
  if (now < h->flip_due_ns)
    return fail(EBUSY);
  int hz = h->crtc_mode_valid && h->crtc_mode.refresh_hz > 0 ? h->crtc_mode.refresh_hz : 60;
  int64_t period = 1000000000 / hz;
  show(h, *b);
  // Rounds up to the next multiple of the period on the monotonic clock. At 60 Hz the period is
  // 16666666 ns, so a flip at 40000000 is due at 3 * 16666666 = 49999998. While flips are held the
  // due time is never reached.
  h->flip_due_ns = h->flips_held ? INT64_MAX : (now / period + 1) * period;
  return 0;
}

}  // namespace

int drm_card_open()
{
  std::lock_guard<std::mutex> hold(card_lock);
  if (card.fd >= 0)
    return fail(EBUSY);
  int fd;
  virtual_card_header* header = open_virtual_card(false, &fd);
  // Reported as ENOENT whatever the reason the card could not be opened.
  if (!header)
    return fail(ENOENT);
  card = open_card{};
  card.fd = fd;
  card.header = header;
  return fd;
}

int drm_card_ioctl(int fd, unsigned long request, void* a)
{
  std::lock_guard<std::mutex> hold(card_lock);
  // A closed card has fd -1, so without the second test a request on -1 would match it and reach
  // handlers with a null header.
  if (fd != card.fd || fd < 0)
    return fail(EBADF);
  switch (request)
  {
    case DRM_IOCTL_SET_MASTER:
      return 0;
    case DRM_IOCTL_MODE_GETRESOURCES:
      return get_resources((drm_mode_card_res*)a);
    case DRM_IOCTL_MODE_GETCONNECTOR:
      return get_connector((drm_mode_get_connector*)a);
    case DRM_IOCTL_MODE_OBJ_GETPROPERTIES:
      return get_properties((drm_mode_obj_get_properties*)a);
    case DRM_IOCTL_MODE_GETENCODER:
      return get_encoder((drm_mode_get_encoder*)a);
    case DRM_IOCTL_MODE_GETCRTC:
      return get_crtc((drm_mode_crtc*)a);
    case DRM_IOCTL_MODE_SETCRTC:
      return set_crtc((drm_mode_crtc*)a);
    case DRM_IOCTL_MODE_CREATE_DUMB:
      return create_dumb((drm_mode_create_dumb*)a);
    case DRM_IOCTL_MODE_ADDFB:
      return add_fb((drm_mode_fb_cmd*)a);
    case DRM_IOCTL_MODE_MAP_DUMB:
      return map_dumb((drm_mode_map_dumb*)a);
    case DRM_IOCTL_MODE_DESTROY_DUMB:
      return destroy_dumb((drm_mode_destroy_dumb*)a);
    // Returns at once without waiting, so a caller cannot pace itself by it; the refresh rate is
    // felt only through EBUSY from page_flip.
    case DRM_IOCTL_WAIT_VBLANK:
      return 0;
    case DRM_IOCTL_MODE_PAGE_FLIP:
      return page_flip((drm_mode_crtc_page_flip*)a);
    default:
      return fail(EINVAL);
  }
}

void* drm_card_map(int fd, size_t length, uint64_t offset)
{
  // The card file grows to hold every buffer mapped.
  off_t end = (off_t)(offset + length);
  // Touching a mapped page beyond the end of a file raises SIGBUS, so the file is extended first.
  // It is never shortened here, which keeps buffers at higher offsets intact.
  if (lseek(fd, 0, SEEK_END) < end && ftruncate(fd, end) != 0)
    return nullptr;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)offset);
  return p == MAP_FAILED ? nullptr : p;
}

void drm_card_close(int fd)
{
  std::lock_guard<std::mutex> hold(card_lock);
  if (fd == card.fd && fd >= 0)
  {
    close_virtual_card(card.header, card.fd);
    // Resetting fd to -1 is what lets the next drm_card_open succeed.
    card = open_card{};
    return;
  }
  close(fd);
}
