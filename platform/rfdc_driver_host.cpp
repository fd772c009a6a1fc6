// The RFdc driver and libmetal on a host: the calls act on the virtual board's converter, which
// the fabric simulator serves in physmem (sim/virtual_converter.h). A converter that no
// fabric serves is not found, as on a board whose design is missing.

#include "platform/physical_memory.h"
#include "platform/rfdc_driver.h"
#include "platform/rfdc_refusals.h"
#include "sim/virtual_converter.h"

#include <cstdarg>
#include <cstdio>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace vc = virtual_converter;

namespace {

// Holds the defaults until metal_init replaces them, so the log handler has a level to compare
// with even before that.
metal_init_params metal_settings = METAL_INIT_DEFAULTS;
// Set by metal_init and required by XRFdc_RegisterMetal. The order of calls is metal_init,
// XRFdc_RegisterMetal, XRFdc_CfgInitialize, then the status, start-up and setting calls;
// XRFdc_LookupConfig only has to come before XRFdc_CfgInitialize, which needs its result.
bool metal_ready = false;
// The one configuration XRFdc_LookupConfig hands out by pointer; each successful lookup writes it
// anew.
XRFdc_Config the_config;

// The converter's registers, mapped for the length of one call (the board directory may change
// between calls in tests, and the calls are rare).
struct converter_mapping
{
  volatile uint32_t* words = nullptr;

  // A failure at either step leaves words null, which loaded() reports as false. The descriptor
  // can be closed at once because a mapping outlives it.
  converter_mapping()
  {
    int fd = open_physical_memory();
    if (fd < 0)
      return;
    void* p = mmap(nullptr, vc::LENGTH, PROT_READ | PROT_WRITE, MAP_SHARED, fd, vc::BASE);
    close(fd);
    if (p != MAP_FAILED)
      words = (volatile uint32_t*)p;
  }
  ~converter_mapping()
  {
    if (words)
      munmap((void*)words, vc::LENGTH);
  }
  // The null test comes first, so this may be asked of a failed mapping. Callers must see true
  // here before they use at().
  bool loaded() const { return words && words[vc::LOADED / 4] == vc::LOADED_MARK; }
  // Takes a byte offset, as the vc constants are, and turns it into a word index: offset 8 is word
  // 2. It checks no bounds.
  volatile uint32_t& at(uint32_t offset) { return words[offset / 4]; }
};

// A tile whose current state is 0 is not in the design, so none of its blocks exist. Otherwise bit
// b of the mask stands for block b: with mask 5 (binary 101), block 2 gives 5 >> 2 & 1 = 1 and
// exists, while block 1 gives 0.
bool block_exists(converter_mapping& m, uint32_t type, uint32_t tile, uint32_t block)
{
  if (!m.loaded() || type > 1 || tile > 3 || block > 3)
    return false;
  int t = vc::tile_index(type, tile);
  return m.at(vc::tile_offset(t) + vc::CURRENT_STATE) != 0 &&
         (m.at(vc::tile_offset(t) + vc::BLOCK_MASK) >> block & 1) != 0;
}

// Checks nothing itself; the setting calls reach it only after usable() has accepted the mapping,
// tile and block.
volatile uint32_t& block_word(converter_mapping& m, uint32_t type, uint32_t tile, uint32_t block,
                              uint32_t field)
{
  return m.at(vc::block_offset(vc::tile_index(type, tile), (int)block, field));
}

// A setting call's common part: not refused, instance ready, the block exists.
bool usable(XRFdc* instance, converter_mapping& m, const char* call, uint32_t type, uint32_t tile,
            uint32_t block)
{
  // The refusal list is asked before the instance and block are looked at, so a listed call fails
  // whatever state the converter is in.
  if (rfdc_call_refused(call, type, tile, block))
    return false;
  if (!instance || !instance->IsReady)
    return false;
  return block_exists(m, type, tile, block);
}

// The milliseconds go into the nanosecond field alone, which must stay below one second, so ms
// must be under 1000.
void sleep_ms(int ms)
{
  struct timespec t = {0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace

extern "C" {

void metal_default_log_handler(enum metal_log_level level, const char* format, ...)
{
  // A higher number is a less urgent message: at the default METAL_LOG_INFO (6), only
  // METAL_LOG_DEBUG (7) is dropped.
  if (level > metal_settings.log_level)
    return;
  va_list args;
  va_start(args, format);
  printf("metal: ");
  vprintf(format, args);
  va_end(args);
}

int metal_init(const struct metal_init_params* params)
{
  if (rfdc_call_refused("metal_init", RFDC_ANY, RFDC_ANY, RFDC_ANY) || !params)
    return -1;
  // Copied whole, so the caller's structure need not outlive the call.
  metal_settings = *params;
  metal_ready = true;
  return 0;
}

XRFdc_Config* XRFdc_LookupConfig(uint16_t DeviceId)
{
  // The virtual board has a single converter, device 0.
  if (rfdc_call_refused("XRFdc_LookupConfig", RFDC_ANY, RFDC_ANY, RFDC_ANY) || DeviceId != 0)
    return nullptr;
  converter_mapping m;
  if (!m.loaded())
    return nullptr;
  the_config.DeviceId = DeviceId;
  the_config.BaseAddr = vc::BASE;
  the_config.IPType = m.at(vc::IP_TYPE);
  return &the_config;
}

uint32_t XRFdc_RegisterMetal(XRFdc* InstancePtr, uint16_t DeviceId, struct metal_device** DevicePtr)
{
  if (rfdc_call_refused("XRFdc_RegisterMetal", RFDC_ANY, RFDC_ANY, RFDC_ANY) || !metal_ready ||
      !InstancePtr || DeviceId != 0)
    return XRFDC_FAILURE;
  // The host has no libmetal device; the instance keeps a token that is never looked into.
  static int device_token;
  // XRFdc_CfgInitialize takes a non-null device as the sign that registration was done, so the
  // token's address is all that matters.
  InstancePtr->device = (struct metal_device*)&device_token;
  if (DevicePtr)
    *DevicePtr = InstancePtr->device;
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_CfgInitialize(XRFdc* InstancePtr, XRFdc_Config* ConfigPtr)
{
  if (rfdc_call_refused("XRFdc_CfgInitialize", RFDC_ANY, RFDC_ANY, RFDC_ANY) || !InstancePtr ||
      !ConfigPtr || !InstancePtr->device)
    return XRFDC_FAILURE;
  // The instance gets its own copy, so a later lookup that rewrites the_config leaves it alone.
  // IsReady then opens the status, start-up and setting calls.
  InstancePtr->RFdc_Config = *ConfigPtr;
  InstancePtr->IsReady = 1;
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_GetIPStatus(XRFdc* InstancePtr, XRFdc_IPStatus* IPStatusPtr)
{
  if (rfdc_call_refused("XRFdc_GetIPStatus", RFDC_ANY, RFDC_ANY, RFDC_ANY) || !InstancePtr ||
      !InstancePtr->IsReady || !IPStatusPtr)
    return XRFDC_FAILURE;
  converter_mapping m;
  *IPStatusPtr = XRFdc_IPStatus{};
  // The result is already zeroed at this point, so with no converter loaded the caller finds every
  // tile disabled as well as the failure code.
  if (!m.loaded())
    return XRFDC_FAILURE;
  bool all_running = true;
  for (int t = 0; t < 8; t++)
  {
    // Tile indices 0 to 3 are the DAC tiles and 4 to 7 the ADC tiles: t = 5 is ADC tile 1.
    XRFdc_TileStatus& s = t < 4 ? IPStatusPtr->DACTileStatus[t] : IPStatusPtr->ADCTileStatus[t - 4];
    uint32_t state = m.at(vc::tile_offset(t) + vc::CURRENT_STATE);
    uint32_t status = m.at(vc::tile_offset(t) + vc::STATUS);
    // A tile missing from the design keeps its zeroed status and does not count against
    // all_running.
    if (state == 0)
      continue;
    s.IsEnabled = 1;
    s.TileState = state;
    s.BlockStatusMask = (uint8_t)(m.at(vc::tile_offset(t) + vc::BLOCK_MASK) & 0xF);
    s.PowerUpState = (status & vc::STATUS_POWERED_UP) ? 1 : 0;
    s.PLLState = (status & vc::STATUS_PLL_LOCKED) ? 1 : 0;
    all_running = all_running && state == vc::RUNNING_STATE;
  }
  IPStatusPtr->State = all_running ? 1 : 0;
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_StartUp(XRFdc* InstancePtr, uint32_t Type, int Tile_Id)
{
  if (rfdc_call_refused("XRFdc_StartUp", Type, RFDC_ANY, RFDC_ANY) || !InstancePtr ||
      !InstancePtr->IsReady || Type > 1 || Tile_Id < -1 || Tile_Id > 3)
    return XRFDC_FAILURE;
  converter_mapping m;
  if (!m.loaded())
    return XRFDC_FAILURE;
  // -1 becomes the range 0 to 3, and a single tile such as 2 becomes 2 to 2.
  int first = Tile_Id < 0 ? 0 : Tile_Id, last = Tile_Id < 0 ? 3 : Tile_Id;
  for (int tile = first; tile <= last; tile++)
  {
    uint32_t offset = vc::tile_offset(vc::tile_index(Type, (uint32_t)tile));
    if (m.at(offset + vc::CURRENT_STATE) == 0)
      continue;
    m.at(offset + vc::RESTART_STATE) = vc::RUNNING_STATE;  // from state 0 to the running state
    // Written after the target state, so that the target is in place when the restart is asked
    // for. The wait below expects this word to return to 0.
    m.at(offset + vc::RESTART) = 1;
  }
  // Like the library, return once the tiles have run their sequence (or given up on it).
  bool running = false;
  // Allows at least one second, 1000 rounds of 1 ms, before giving up. A tile that does not exist
  // is passed over, so a range without tiles succeeds after the first round.
  for (int wait = 0; wait < 1000 && !running; wait++)
  {
    sleep_ms(1);
    running = true;
    for (int tile = first; tile <= last; tile++)
    {
      uint32_t offset = vc::tile_offset(vc::tile_index(Type, (uint32_t)tile));
      uint32_t state = m.at(offset + vc::CURRENT_STATE);
      // Both tests are needed: a tile that was already running still shows the running state until
      // its restart request is taken up, so the state alone would end the wait too early.
      if (state != 0 && (m.at(offset + vc::RESTART) != 0 || state != vc::RUNNING_STATE))
        running = false;
    }
  }
  return running ? XRFDC_SUCCESS : XRFDC_FAILURE;
}

uint32_t XRFdc_GetNyquistZone(XRFdc* InstancePtr, uint32_t Type, uint32_t Tile_Id,
                              uint32_t Block_Id, uint32_t* NyquistZonePtr)
{
  converter_mapping m;
  // The mapping has to be made first, because usable() looks for the block in it. It is released
  // on every return path by its destructor.
  if (!NyquistZonePtr || !usable(InstancePtr, m, "XRFdc_GetNyquistZone", Type, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  *NyquistZonePtr = block_word(m, Type, Tile_Id, Block_Id, vc::NYQUIST_ZONE);
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_SetNyquistZone(XRFdc* InstancePtr, uint32_t Type, uint32_t Tile_Id,
                              uint32_t Block_Id, uint32_t NyquistZone)
{
  converter_mapping m;
  if ((NyquistZone != XRFDC_NYQUIST_ZONE1 && NyquistZone != XRFDC_NYQUIST_ZONE2) ||
      !usable(InstancePtr, m, "XRFdc_SetNyquistZone", Type, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  // The write goes to the shared mapping of physmem, so others who map the same file see it
  // without a further step.
  block_word(m, Type, Tile_Id, Block_Id, vc::NYQUIST_ZONE) = NyquistZone;
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_GetDither(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id, uint32_t* ModePtr)
{
  converter_mapping m;
  // Only ADC blocks have dither, so the type is fixed here rather than passed in by the caller.
  if (!ModePtr || !usable(InstancePtr, m, "XRFdc_GetDither", XRFDC_ADC_TILE, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  *ModePtr = block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::DITHER);
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_SetDither(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id, uint32_t Mode)
{
  converter_mapping m;
  // The mode is unsigned, so this one comparison leaves just 0 (off) and 1 (on).
  if (Mode > XRFDC_DITH_ENABLE ||
      !usable(InstancePtr, m, "XRFdc_SetDither", XRFDC_ADC_TILE, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::DITHER) = Mode;
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_GetCalibrationMode(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                                  uint8_t* CalibrationModePtr)
{
  converter_mapping m;
  // The null test comes first, so a call without a place for the result fails before the refusal
  // list is read.
  if (!CalibrationModePtr ||
      !usable(InstancePtr, m, "XRFdc_GetCalibrationMode", XRFDC_ADC_TILE, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  *CalibrationModePtr =
      (uint8_t)block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::CALIBRATION_MODE);
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_SetCalibrationMode(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                                  uint8_t CalibrationMode)
{
  converter_mapping m;
  if (!usable(InstancePtr, m, "XRFdc_SetCalibrationMode", XRFDC_ADC_TILE, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  // The automatic choice exists from generation 3 on.
  bool gen3 = InstancePtr->RFdc_Config.IPType >= XRFDC_GEN3;
  // Tested only after usable() has shown that the instance is not null. With IPType 1, mode 0
  // (automatic) is refused while modes 1 and 2 are accepted; with IPType 2, all three are.
  if (CalibrationMode > XRFDC_CALIB_MODE2 || (CalibrationMode == XRFDC_CALIB_MODE_AUTO && !gen3))
    return XRFDC_FAILURE;
  block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::CALIBRATION_MODE) = CalibrationMode;
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_GetCalFreeze(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                            XRFdc_Cal_Freeze_Settings* CalFreezePtr)
{
  converter_mapping m;
  if (!CalFreezePtr ||
      !usable(InstancePtr, m, "XRFdc_GetCalFreeze", XRFDC_ADC_TILE, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  // One register serves both fields: the freeze takes effect as soon as it is set, so what was
  // asked for and what is in force are the same.
  uint32_t frozen = block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::CAL_FROZEN);
  CalFreezePtr->CalFrozen = frozen;
  CalFreezePtr->FreezeCalibration = frozen;
  CalFreezePtr->DisableFreezePin =
      block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::DISABLE_FREEZE_PIN);
  return XRFDC_SUCCESS;
}

uint32_t XRFdc_SetCalFreeze(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                            XRFdc_Cal_Freeze_Settings* CalFreezePtr)
{
  converter_mapping m;
  // Both settings must be 0 or 1, and they are checked before either register is written, so a bad
  // value changes neither. CalFrozen is a read-back field and is ignored here.
  if (!CalFreezePtr || CalFreezePtr->FreezeCalibration > 1 || CalFreezePtr->DisableFreezePin > 1 ||
      !usable(InstancePtr, m, "XRFdc_SetCalFreeze", XRFDC_ADC_TILE, Tile_Id, Block_Id))
    return XRFDC_FAILURE;
  // The fabric never drives the freeze pin, so the setting alone decides.
  block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::DISABLE_FREEZE_PIN) =
      CalFreezePtr->DisableFreezePin;
  block_word(m, XRFDC_ADC_TILE, Tile_Id, Block_Id, vc::CAL_FROZEN) =
      CalFreezePtr->FreezeCalibration;
  return XRFDC_SUCCESS;
}

}  // extern "C"
