/*
 * Keeps a local monitor running through the kernel's DRM mode-setting interface. Each
 * check_local_display() call maps the DisplayPort core and leaves a display alone while both the
 * core and its connector test well. Otherwise it drops that display, reopens the card and tries
 * the connectors in turn until one yields a local_display. The card's descriptor and the CRTC and
 * connector ids are shared by the helpers, so the card must be open before they query it.
 */
#include "display/displays.h"
#include "display/dp_core.h"
#include "display/drm_output.h"
#include "display/local_display.h"
#include "platform/drm_card.h"

#include <libdrm/drm.h>
#include <libdrm/drm_mode.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

// Stays open between checks only when a display was made; -1 tells the next check that there is
// nothing to verify.
int local_drm_fd = -1;
uint32_t local_crtc_id = 0;
uint32_t local_connector_id = 0;

namespace {

// Compared with the property's id; the name is not looked up.
constexpr uint32_t DPMS_PROPERTY = 2;

// DRM's request structures carry user pointers as 64-bit integers.
uint64_t ptr(void* p)
{
  return (uint64_t)(uintptr_t)p;
}

// The connector's counts (no lists); false when the device refuses.
bool connector_counts(uint32_t connector, drm_mode_get_connector* c)
{
  *c = {};
  // With zero counts the kernel fills in sizes and writes no lists, so the null list pointers are
  // fine.
  c->connector_id = connector;
  return drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_GETCONNECTOR, c) == 0;
}

// An encoder id of 0 means that no encoder currently drives the connector, so it is passed over
// even when it lists modes.
bool attached(const drm_mode_get_connector& c)
{
  return c.count_encoders >= 1 && c.count_modes >= 1 && c.encoder_id != 0 && c.connection != 0;
}

// The three buffers of the mode being tried. No destructor frees them, because on success the
// local_display takes the pointers and drop_local_display() destroys them later.
struct frames
{
  local_display_panel* f[3] = {};
  int width = MAX_MODE_WIDTH, height = 1080;

  bool complete() const { return f[0] && f[1] && f[2]; }
  void destroy()
  {
    for (auto*& p : f)
      if (p)
      {
        destroy_frame_buffer(p);
        p = nullptr;
      }
  }
  // Makes all three or none: a failure frees those already made, so complete() turns false. The
  // old buffers go first, so no two modes hold memory together.
  bool create(int w, int h)
  {
    destroy();
    width = w;
    height = h;
    for (auto*& p : f)
      if (!(p = create_frame_buffer(local_drm_fd, w, h)))
      {
        destroy();
        return false;
      }
    return true;
  }
};

// The CRTC behind the connector's current encoder, with its mode.
bool current_crtc(uint32_t encoder_id, drm_mode_crtc* crtc)
{
  drm_mode_get_encoder encoder{};
  encoder.encoder_id = encoder_id;
  if (drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_GETENCODER, &encoder) != 0)
    return false;
  *crtc = {};
  crtc->crtc_id = encoder.crtc_id;
  if (drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_GETCRTC, crtc) != 0)
    return false;
  // Kept because set_up_connector() later hands this id to the new display.
  local_crtc_id = encoder.crtc_id;
  return true;
}

// Sets one mode on the connector's current CRTC and reports whether the core and the connector
// then test well. On success fb is left holding buffers of exactly that mode's size, which is what
// the display is built from.
bool try_mode(const std::vector<drm_mode_modeinfo>& modes, int index, const char* as,
              uint32_t connector, uint32_t encoder_id, volatile uint32_t* core, frames& fb)
{
  drm_mode_modeinfo mode = modes[(size_t)index];
  printf("Trying mode %d with resolution %dx%d as %s\n", index, mode.hdisplay, mode.vdisplay, as);
  fflush(stdout);
  if (!fb.create(mode.hdisplay, mode.vdisplay))
    return false;
  drm_mode_crtc crtc;
  if (!current_crtc(encoder_id, &crtc))
    return false;
  drm_mode_crtc set{};
  set.crtc_id = crtc.crtc_id;
  set.fb_id = fb.f[0]->fb_id;
  uint32_t connectors[1] = {connector};
  set.set_connectors_ptr = ptr(connectors);
  set.count_connectors = 1;
  set.x = set.y = 0;
  set.mode = mode;
  set.mode_valid = 1;
  // The verdict comes from the two tests after the settling time, not from this call's result.
  drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_SETCRTC, &set);
  usleep(MODE_SETTLE_US);
  // Both tests run before their results are combined, so the log shows the connector's state even
  // when the core fails.
  bool core_good = dp_core_ok(core, true);
  bool connector_good = connector_ok(connector, true);
  return core_good && connector_good;
}

// Mode j as "target" counts only when it is no later than i in the driver's list; mode i as
// "dummy" counts whenever it passes. So mode 0 is tried again and again between the others
// before a later mode may be accepted.
void search_mode(const std::vector<drm_mode_modeinfo>& modes, uint32_t connector,
                 uint32_t encoder_id, volatile uint32_t* core, frames& fb)
{
  int n = (int)modes.size();
  for (int i = 0; i < n; i++)
  {
    if (modes[(size_t)i].hdisplay > MAX_MODE_WIDTH)
      continue;
    for (int j = 0; j < n; j++)
    {
      if (modes[(size_t)j].hdisplay > MAX_MODE_WIDTH)
        continue;
      // With three modes of which only mode 1 works, i = 0 tries 0, 0, 1, 0, 2, 0. Mode 1 passes
      // there as target but is refused since 1 > 0. At i = 1, target 0 fails and dummy 1 is
      // accepted.
      int chosen = -1;
      if (try_mode(modes, j, "target", connector, encoder_id, core, fb) && j <= i)
        chosen = j;
      else if (try_mode(modes, i, "dummy", connector, encoder_id, core, fb))
        chosen = i;
      if (chosen >= 0)
      {
        printf("Succeeded in configuring local DisplayPort to resolution %dx%d.\n",
               modes[(size_t)chosen].hdisplay, modes[(size_t)chosen].vdisplay);
        return;
      }
    }
  }
  printf("Failed to configure DisplayPort for local display.\n");
}

// Takes the local display off the tree and destroys it with its frames and the device.
void drop_local_display(displays* d)
{
  // The main loop draws through this tree under the same lock, so the display is unhooked while
  // holding it and destroyed only after the unlock.
  pthread_mutex_lock(&d->lock);
  local_display* local =
      d->local_display_count > 0 ? static_cast<local_display*>(d->local_displays[0]) : nullptr;
  if (local && d->parent == local)
    local->remove(d);
  // Cleared before choose_primary(), which would otherwise pick the departing display again.
  d->local_display_count = 0;
  d->local_displays[0] = nullptr;
  d->choose_primary();
  pthread_mutex_unlock(&d->lock);
  usleep(DROP_SETTLE_US);
  if (local)
  {
    // The buffers were created on this card's descriptor, so they go before it is closed.
    destroy_frame_buffer(local->shown);
    destroy_frame_buffer(local->back);
    destroy_frame_buffer(local->spare);
    local->shown = local->back = local->spare = nullptr;
    delete local;
  }
  drm_card_close(local_drm_fd);
  local_drm_fd = -1;
}

// For checks that end without a display; drop_local_display() closes the card itself.
void close_device()
{
  if (local_drm_fd >= 0)
    drm_card_close(local_drm_fd);
  local_drm_fd = -1;
}

// One connector: its modes, and a display when the output runs or a mode can be set.
bool set_up_connector(displays* d, int panes, uint32_t connector, volatile uint32_t* core)
{
  printf("getting connector info.\n");
  drm_mode_get_connector counts;
  bool got = connector_counts(connector, &counts);
  printf("checking connectors.\n");
  if (!got || !attached(counts))
  {
    printf("Connector with ID %d not connected.\n", (int)connector);
    return false;
  }
  // Sized from the first query for the second one to fill. The extra property entry keeps the
  // arrays from being empty when the count is 0.
  std::vector<drm_mode_modeinfo> modes(counts.count_modes);
  std::vector<uint32_t> props(counts.count_props + 1), encoders(counts.count_encoders);
  std::vector<uint64_t> values(counts.count_props + 1);
  drm_mode_get_connector c{};
  c.connector_id = connector;
  c.count_modes = counts.count_modes;
  c.modes_ptr = ptr(modes.data());
  c.count_props = counts.count_props;
  c.props_ptr = ptr(props.data());
  c.prop_values_ptr = ptr(values.data());
  c.count_encoders = counts.count_encoders;
  c.encoders_ptr = ptr(encoders.data());
  // The list can grow between the queries. If 20 modes were asked for and 22 are now reported, the
  // connector is given up until a later check; a shorter list is trimmed below.
  if (drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_GETCONNECTOR, &c) != 0 ||
      c.count_modes > counts.count_modes)
    return false;
  modes.resize(c.count_modes);
  // Later checks test this connector to decide whether the display still runs.
  local_connector_id = connector;
  connector_ok(connector, true);
  for (size_t i = 0; i < modes.size(); i++)
    printf("Connector mode %d has resolution %dx%d\n", (int)i, modes[i].hdisplay,
           modes[i].vdisplay);

  frames fb;
  bool core_good = dp_core_ok(core, true);
  // Quiet here, since the verbose call above has already logged the connector's state.
  if (core_good && connector_ok(connector, false))
  {
    drm_mode_crtc crtc;
    if (current_crtc(c.encoder_id, &crtc) && crtc.mode_valid)
    {
      int w = crtc.mode.hdisplay, h = crtc.mode.vdisplay;
      // A running mode is kept only when strictly wider than the limit. Buffers are then made in
      // its size and no mode is set.
      if (w > MIN_KEPT_WIDTH)
      {
        printf("Local DisplayPort is already configured at resolution %dx%d.  Don't change it.\n",
               w, h);
        fb.create(w, h);
      }
      else
      {
        printf(
            "Local DisplayPort is already configured at resolution %dx%d.  This is too low.  "
            "Attempting to reconfigure it.\n",
            w, h);
        search_mode(modes, connector, c.encoder_id, core, fb);
      }
    }
    else
    {
      printf("Local DisplayPort isn't configured.  Configuring it.\n");
      search_mode(modes, connector, c.encoder_id, core, fb);
    }
  }
  else
  {
    printf("Local DisplayPort isn't configured.  Configuring it.\n");
    search_mode(modes, connector, c.encoder_id, core, fb);
  }

  printf("Settled on local display size %dx%d\n", fb.width, fb.height);
  // Without all three buffers there is nothing to show a picture with, so the caller goes on to
  // the next connector.
  if (!fb.complete())
  {
    fb.destroy();
    return false;
  }
  auto* local = new local_display(fb.width, fb.height, fb.f[0], fb.f[1], fb.f[2], local_crtc_id,
                                  local_drm_fd, panes);
  // The display is only listed here. The next refresh() on the main loop calls choose_primary(),
  // which may then put the tree on it.
  pthread_mutex_lock(&d->lock);
  if (d->local_display_count < MAX_LOCAL_DISPLAYS)
    d->local_displays[d->local_display_count++] = local;
  pthread_mutex_unlock(&d->lock);
  return true;
}

}  // namespace

// True only when the connector is attached and its DPMS property reads 0, which is on. A property
// that is missing or cannot be read counts as off.
bool connector_ok(uint32_t connector, bool verbose)
{
  drm_mode_get_connector c;
  if (!connector_counts(connector, &c) || !attached(c))
  {
    if (verbose)
      printf("Connector is DISCONNECTED.\n");
    return false;
  }
  if (verbose)
  {
    printf("Connector is CONNECTED.\n");
    printf("Connector has %d properties.\n", (int)c.count_props);
    printf("Connector property 2 (DPMS) is:  ");
  }
  std::vector<uint32_t> props(c.count_props + 1);
  std::vector<uint64_t> values(c.count_props + 1);
  drm_mode_obj_get_properties p{};
  p.obj_id = connector;
  p.obj_type = DRM_MODE_OBJECT_CONNECTOR;
  p.count_props = c.count_props;
  p.props_ptr = ptr(props.data());
  p.prop_values_ptr = ptr(values.data());
  // Ids and values are parallel arrays. A count larger than the space offered means they were not
  // filled, so they are not searched.
  if (c.count_props > 0 &&
      drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_OBJ_GETPROPERTIES, &p) == 0 &&
      p.count_props <= c.count_props)
    for (uint32_t i = 0; i < p.count_props; i++)
      if (props[i] == DPMS_PROPERTY)
      {
        uint64_t v = values[i];
        if (verbose)
          printf("%s\n", v == 0 ? "ON" : v == 1 ? "STANDBY" : v == 2 ? "SUSPEND" : "OFF");
        return v == 0;
      }
  if (verbose)
    printf("UNKNOWN (assume OFF)\n");
  return false;
}

void check_local_display(displays* d, int panes)
{
  // The first check belongs to the start-up, where a failure ends the program; later ones
  // meet passing trouble and try again at the next check.
  static bool started = false;
  // Mapped for the length of one check: once this succeeds, every way out has to unmap it.
  volatile uint32_t* core = started ? map_dp_core_again() : map_dp_core(false);
  started = true;
  if (!core)
    return;
  if (local_drm_fd >= 0)
  {
    if (dp_core_ok(core, false) && connector_ok(local_connector_id, false))
    {
      unmap_dp_core(core);
      return;
    }
    // The quiet tests above failed, so they are repeated verbosely to log the cause before the
    // display goes.
    printf("DisplayPort status was bad.  Closing it out, and trying to connect again.\n");
    dp_core_ok(core, true);
    connector_ok(local_connector_id, true);
    fflush(stdout);
    drop_local_display(d);
  }
  printf("checking for new local displays.\n");
  local_drm_fd = drm_card_open();
  if (local_drm_fd < 0)
  {
    local_drm_fd = -1;
    printf("Error:  Can't open video card. (possibly temporary)\n");
    fflush(stdout);
    unmap_dp_core(core);
    return;
  }
  printf("opened device.\n");
  // Only the DRM master may set modes, so without this there is no point in looking at connectors.
  if (drm_card_ioctl(local_drm_fd, DRM_IOCTL_SET_MASTER, nullptr) != 0)
  {
    printf("Error becoming DRM master; probably need to run with sudo to become root.\n");
    fflush(stdout);
    close_device();
    unmap_dp_core(core);
    return;
  }
  printf("became master.\n");
  drm_mode_card_res res{};
  if (drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_GETRESOURCES, &res) != 0)
  {
    close_device();
    unmap_dp_core(core);
    return;
  }
  printf("got resource counts.\n");
  // The same two-step query as for a connector: counts first, then lists of that size.
  std::vector<uint32_t> fbs(res.count_fbs + 1), crtcs(res.count_crtcs + 1),
      connectors(res.count_connectors + 1), encoders(res.count_encoders + 1);
  res.fb_id_ptr = ptr(fbs.data());
  res.crtc_id_ptr = ptr(crtcs.data());
  res.connector_id_ptr = ptr(connectors.data());
  res.encoder_id_ptr = ptr(encoders.data());
  uint32_t connector_count = res.count_connectors;
  // A failed query or a grown list counts as no connectors, which leads to the common clean-up
  // below.
  if (drm_card_ioctl(local_drm_fd, DRM_IOCTL_MODE_GETRESOURCES, &res) != 0 ||
      res.count_connectors > connector_count)
    connector_count = 0;
  printf("got detailed resource info.\n");
  bool made = false;
  // Stops at the first connector that yields a display.
  for (uint32_t i = 0; i < connector_count && !made; i++)
    made = set_up_connector(d, panes, connectors[i], core);
  if (!made)
  {
    if (connector_count > 0)
      printf("Found no valid connectors.\n");
    // Leaves the descriptor at -1, so the next check starts again from opening the card.
    close_device();
  }
  fflush(stdout);
  unmap_dp_core(core);
}
