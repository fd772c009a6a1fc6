/*
 * Brings up the RF data converter driver and builds the tables of ADCs and DACs that respond.
 * rfdc_driver_init runs the driver steps in order, prints the tile status and then takes the two
 * inventories. Both walk the tiles and blocks in ascending order and use read_zone as the test for
 * a working block. Working blocks are numbered without gaps, and this number, not the tile and
 * block, selects the table entry and the label.
 */
#include "core/converter_inventory.h"

#include "core/app_state.h"
#include "core/converter_numbering.h"
#include "core/fpga_addresses.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

XRFdc* rfdc_instance;
struct metal_device* rfdc_device;
int32_t ip_type;
// Both counts are 8 until the inventories replace them with the number found.
int32_t adc_count = 8;
adc_inventory_entry adc_inventory[8];
int32_t dac_count = 8;
// Each entry's generator address and colour are fixed by its index.
static dac_inventory_entry initial_dac_entry(int i)
{
  // The braces zero the remaining fields, which inventory_dacs fills in later.
  dac_inventory_entry e{};
  e.generator_address = SIGNAL_GENERATOR_BASE_ADDRESS + SIGNAL_GENERATOR_STRIDE * (uint32_t)i;
  e.color = CURVE_COLORS[i];
  return e;
}
// Address and colour belong to the position in the table: entry 3 has the base address plus 3
// strides whichever block ends up there. inventory_dacs must therefore update entries field by
// field and not overwrite them whole.
dac_inventory_entry dac_inventory[8] = {
    initial_dac_entry(0), initial_dac_entry(1), initial_dac_entry(2), initial_dac_entry(3),
    initial_dac_entry(4), initial_dac_entry(5), initial_dac_entry(6), initial_dac_entry(7)};

[[noreturn]] static void fail(const char* message)
{
  printf("%s", message);
  exit(EXIT_ENVIRONMENT_FAILURE);
}

void print_tile_status(const char* kind, int tile, const XRFdc_TileStatus& s)
{
  printf("   %s Tile %d status:\n", kind, tile);
  printf("      is_Enabled       = %d\n", (int)s.IsEnabled);
  printf("      TileState        = %d\n", (int)s.TileState);
  printf("      BlockStatusMask  = 0x%02X\n", (unsigned)s.BlockStatusMask);
  printf("      PowerUpState     = %d\n", (int)s.PowerUpState);
  printf("      PLLState         = %d\n", (int)s.PLLState);
}

// The block's Nyquist zone, forced to 1 except on the ZCU111; false when the block does not
// answer.
static bool read_zone(uint32_t type, uint32_t tile, uint32_t block, uint32_t* zone)
{
  if (XRFdc_GetNyquistZone(rfdc_instance, type, tile, block, zone) != XRFDC_SUCCESS)
    return false;
  // The zone is read again after the change, so the caller records what the driver reports and not
  // what was asked for. board_is_zcu111 must have its final value before the inventories run.
  if (*zone != 1 && !board_is_zcu111)
  {
    XRFdc_SetNyquistZone(rfdc_instance, type, tile, block, 1);
    XRFdc_GetNyquistZone(rfdc_instance, type, tile, block, zone);
  }
  return true;
}

static const char* calibration_mode_text(uint8_t mode)
{
  if (mode == 1)
    return "Mode 1";
  if (mode == 2)
    return "Mode 2";
  // Mode 0 counts as AUTO from the third generation on. This needs ip_type, which rfdc_driver_init
  // sets before it calls inventory_adcs.
  if (mode == 0 && ip_type >= (int32_t)XRFDC_GEN3)
    return "AUTO";
  return "Bad";
}

static void inventory_adcs()
{
  adc_count = 0;
  for (uint32_t tile = 0; tile < 4; tile++)
    for (uint32_t block = 0; block < 4; block++)
    {
      uint32_t zone = 0;
      if (!read_zone(XRFDC_ADC_TILE, tile, block, &zone))
      {
        printf("\n******** ADC tile %d, block %d is NOT OPERATING.\n\n", tile, block);
        continue;
      }
      // Goes on instead of leaving the loop, so further blocks still have their zone checked and
      // are reported when not operating, but get no entry.
      if (adc_count >= 8)
        continue;
      // The count before the increment is the number of this ADC. If tile 0 block 0 works and
      // block 1 does not, block 2 becomes number 1.
      const char* label = adc_label_hw(adc_count);
      // This and the two values below start at zero, so they are defined even if a query fails. A
      // failure is printed, and the ADC is still entered in the table.
      XRFdc_Cal_Freeze_Settings freeze = {};
      if (XRFdc_GetCalFreeze(rfdc_instance, tile, block, &freeze) != XRFDC_SUCCESS)
        printf("ERROR: Can't get Calibration Freeze for %s at tile %d block %d\n", label, tile,
               block);
      uint8_t mode = 0;
      if (XRFdc_GetCalibrationMode(rfdc_instance, tile, block, &mode) != XRFDC_SUCCESS)
        printf("ERROR: Can't get Calibration Mode for %s at tile %d block %d\n", label, tile,
               block);
      uint32_t dither = 0;
      if (XRFdc_GetDither(rfdc_instance, tile, block, &dither) != XRFDC_SUCCESS)
        printf("ERROR: Can't get Dither Mode for %s at tile %d block %d\n", label, tile, block);

      adc_inventory_entry& e = adc_inventory[adc_count];
      e.number = adc_count;
      e.tile = (int32_t)tile;
      e.block = (int32_t)block;
      e.nyquist_zone = (int32_t)zone;
      e.dither = dither == 1;
      e.calibration_mode = mode;
      e.cal_frozen = freeze.CalFrozen != 0;
      // The entry starts without a menu.
      e.control_menu = nullptr;
      printf(
          "\n******** ADC tile %d, block %d is labeled %s and is in Nyquist Zone %d.\n"
          "******** Dither is %s, calibration is %s in %s.\n\n",
          tile, block, label, (int)zone, e.dither ? "enabled" : "disabled",
          e.cal_frozen ? "frozen" : "operating", calibration_mode_text(mode));
      adc_count++;
    }
  printf("Found %d ADCs.\n", adc_count);
}

static void inventory_dacs()
{
  dac_count = 0;
  for (uint32_t tile = 0; tile < 4; tile++)
    for (uint32_t block = 0; block < 4; block++)
    {
      uint32_t zone = 0;
      if (!read_zone(XRFDC_DAC_TILE, tile, block, &zone))
      {
        printf("\n******** DAC tile %d, block %d is NOT OPERATING.\n\n", tile, block);
        continue;
      }
      if (dac_count >= 8)
        continue;
      dac_inventory_entry& e = dac_inventory[dac_count];
      e.tile = (int32_t)tile;
      e.block = (int32_t)block;
      e.nyquist_zone = (int32_t)zone;
      // The label is copied into the entry and cut if it does not fit; it is zero-terminated
      // either way.
      snprintf(e.label, sizeof e.label, "%s", dac_label_hw(dac_count));
      printf("\n******** DAC tile %d, block %d is labeled %s and is in Nyquist Zone %d.\n\n", tile,
             block, e.label, (int)zone);
      dac_count++;
    }
  printf("Found %d DACs.\n", dac_count);
}

void rfdc_driver_init()
{
  // The metal library has to be running before the device is registered, and registration precedes
  // XRFdc_CfgInitialize. A failure in one of these steps ends the program, since the calls below
  // need a working driver.
  struct metal_init_params params = METAL_INIT_DEFAULTS;
  params.log_level = METAL_LOG_INFO;
  if (metal_init(&params) != 0)
    fail("ERROR: Failed to run metal initialization\n");
  XRFdc_Config* config = XRFdc_LookupConfig(0);
  if (!config)
    fail("ERROR: Failed to find the XRFdc driver.\n");
  // Static because rfdc_instance keeps pointing to it after this function returns.
  static XRFdc instance;
  rfdc_instance = &instance;
  if (XRFdc_RegisterMetal(rfdc_instance, 0, &rfdc_device) != XRFDC_SUCCESS)
    fail("ERROR: Failed to register the XRFdc driver.\n");
  if (XRFdc_CfgInitialize(rfdc_instance, config) != XRFDC_SUCCESS)
    fail("ERROR: Failed to initialize the XRFdc driver.\n");
  ip_type = (int32_t)config->IPType;

  XRFdc_IPStatus status;
  // Cleared first, so the tile report prints zeros if the status call fills nothing in. Its return
  // value is printed and does not stop the start-up.
  memset(&status, 0, sizeof status);
  const uint32_t result = XRFdc_GetIPStatus(rfdc_instance, &status);
  printf("Tile information from XRFdc_GetIPStatus (Which has return value IPStatusReturn=%d):\n",
         (int)result);
  printf("   State is 0x%08X\n", (unsigned)status.State);
  for (int tile = 0; tile < 4; tile++)
    print_tile_status("DAC", tile, status.DACTileStatus[tile]);
  for (int tile = 0; tile < 4; tile++)
    print_tile_status("ADC", tile, status.ADCTileStatus[tile]);

  // Needs the initialised instance and ip_type from above.
  inventory_adcs();
  inventory_dacs();
  fflush(stdout);
}
