/*
 * Exercises the RFdc driver calls against a simulated board: start-up, status, block settings,
 * tile restarts and refusals. Tests that need a running driver build a virtual_fabric, pass an
 * XRFdc instance through initialise(), and then read back what the calls did, through the driver's
 * getters or, for tile states, straight from the converter's registers. Settings last from one
 * call to the next, so cases that share a board must first put them back.
 */
#include "platform/rfdc_driver.h"
#include "sim/virtual_converter.h"
#include "tests/sim/fabric_access.h"
#include "tests/sim/virtual_fabric.h"

#include <gtest/gtest.h>

#include <functional>

namespace vc = virtual_converter;

namespace {

// The program's driver start-up; true when every step succeeded.
bool initialise(XRFdc* instance)
{
  // The steps depend on each other: libmetal must be up before the look-up, and the device
  // registered before XRFdc_CfgInitialize, which reaches the registers through it.
  metal_init_params params = METAL_INIT_DEFAULTS;
  params.log_level = METAL_LOG_INFO;
  if (metal_init(&params) != 0)
    return false;
  XRFdc_Config* config = XRFdc_LookupConfig(0);
  if (!config)
    return false;
  metal_device* device = nullptr;
  if (XRFdc_RegisterMetal(instance, 0, &device) != XRFDC_SUCCESS || !device)
    return false;
  return XRFdc_CfgInitialize(instance, config) == XRFDC_SUCCESS;
}

TEST(rfdc_driver, a_board_without_a_design_has_no_converter_to_find)
{
  virtual_fabric board({}, false);
  metal_init_params params = METAL_INIT_DEFAULTS;
  EXPECT_EQ(metal_init(&params), 0);
  // metal_init works without a design, but the look-up finds a converter only between load() and
  // stop().
  EXPECT_EQ(XRFdc_LookupConfig(0), nullptr);
  ASSERT_EQ(board.load({}), 0) << board.loaded.out;
  EXPECT_NE(XRFdc_LookupConfig(0), nullptr);
  board.stop();
  EXPECT_EQ(XRFdc_LookupConfig(0), nullptr);
}

TEST(rfdc_driver, status_and_block_settings_follow_the_boards_converter)
{
  struct board_case
  {
    const char* board;
    uint32_t ip_type;
    // Bit b of entry t is set when tile t has block b: 3 means blocks 0 and 1, 0xF all four, and 0
    // a tile that is absent.
    uint8_t adc_masks[4];
    uint8_t dac_masks[4];
    bool auto_calibration;
  };
  const board_case cases[] = {
      {"RFSoC4x2", 2, {3, 0, 3, 0}, {1, 0, 1, 0}, true},
      {"ZCU111", 1, {3, 3, 3, 3}, {0xF, 0xF, 0, 0}, false},
  };
  for (const board_case& c : cases)
  {
    SCOPED_TRACE(c.board);
    virtual_fabric board({"--board", c.board});
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    XRFdc instance = {};
    ASSERT_TRUE(initialise(&instance));
    EXPECT_EQ(instance.RFdc_Config.IPType, c.ip_type);

    XRFdc_IPStatus status = {};
    ASSERT_EQ(XRFdc_GetIPStatus(&instance, &status), XRFDC_SUCCESS);
    EXPECT_EQ(status.State, 1u);
    for (int t = 0; t < 4; t++)
    {
      const XRFdc_TileStatus& adc = status.ADCTileStatus[t];
      EXPECT_EQ(adc.BlockStatusMask, c.adc_masks[t]) << t;
      EXPECT_EQ(adc.IsEnabled, c.adc_masks[t] ? 1u : 0u) << t;
      // A tile in operation reports state 15; a tile without blocks reports 0 here and in the
      // other fields.
      EXPECT_EQ(adc.TileState, c.adc_masks[t] ? 15u : 0u) << t;
      EXPECT_EQ(adc.PowerUpState, c.adc_masks[t] ? 1u : 0u) << t;
      EXPECT_EQ(adc.PLLState, c.adc_masks[t] ? 1u : 0u) << t;
      EXPECT_EQ(status.DACTileStatus[t].BlockStatusMask, c.dac_masks[t]) << t;
    }

    // Every existing block starts in zone 1 and takes zone 2; nothing else is a zone.
    for (uint32_t type : {XRFDC_ADC_TILE, XRFDC_DAC_TILE})
      for (uint32_t tile = 0; tile < 4; tile++)
        for (uint32_t block = 0; block < 4; block++)
        {
          uint8_t mask = type == XRFDC_ADC_TILE ? c.adc_masks[tile] : c.dac_masks[tile];
          bool exists = (mask >> block & 1) != 0;
          uint32_t zone = 0;
          EXPECT_EQ(XRFdc_GetNyquistZone(&instance, type, tile, block, &zone) == XRFDC_SUCCESS,
                    exists);
          if (!exists)
            continue;
          EXPECT_EQ(zone, 1u);
          EXPECT_EQ(XRFdc_SetNyquistZone(&instance, type, tile, block, 2), XRFDC_SUCCESS);
          EXPECT_EQ(XRFdc_SetNyquistZone(&instance, type, tile, block, 3), XRFDC_FAILURE);
          // Reading back after the refused 3 shows that the failed call left zone 2 in place.
          XRFdc_GetNyquistZone(&instance, type, tile, block, &zone);
          EXPECT_EQ(zone, 2u);
        }

    // Starts at a value that no check expects, so a getter that succeeds without writing is
    // caught. The same goes for mode = 9 below.
    uint32_t dither = 7;
    ASSERT_EQ(XRFdc_GetDither(&instance, 0, 0, &dither), XRFDC_SUCCESS);
    EXPECT_EQ(dither, 1u);
    EXPECT_EQ(XRFdc_SetDither(&instance, 0, 0, 0), XRFDC_SUCCESS);
    EXPECT_EQ(XRFdc_SetDither(&instance, 0, 0, 2), XRFDC_FAILURE);
    XRFdc_GetDither(&instance, 0, 0, &dither);
    EXPECT_EQ(dither, 0u);

    uint8_t mode = 9;
    ASSERT_EQ(XRFdc_GetCalibrationMode(&instance, 0, 1, &mode), XRFDC_SUCCESS);
    EXPECT_EQ(mode, c.auto_calibration ? 0 : 2);
    EXPECT_EQ(XRFdc_SetCalibrationMode(&instance, 0, 1, 1), XRFDC_SUCCESS);
    // Mode 0 is accepted only where auto_calibration is set. On the ZCU111 the mode goes from 2 to
    // 1, the 0 is refused, and 1 is read back; on the RFSoC4x2 it goes 0, 1, 0.
    EXPECT_EQ(XRFdc_SetCalibrationMode(&instance, 0, 1, 0) == XRFDC_SUCCESS, c.auto_calibration);
    XRFdc_GetCalibrationMode(&instance, 0, 1, &mode);
    EXPECT_EQ(mode, c.auto_calibration ? 0 : 1);

    XRFdc_Cal_Freeze_Settings freeze = {};
    ASSERT_EQ(XRFdc_GetCalFreeze(&instance, 0, 1, &freeze), XRFDC_SUCCESS);
    EXPECT_EQ(freeze.CalFrozen, 0u);
    freeze.DisableFreezePin = 1;
    freeze.FreezeCalibration = 1;
    EXPECT_EQ(XRFdc_SetCalFreeze(&instance, 0, 1, &freeze), XRFDC_SUCCESS);
    // Cleared so that the two values checked below come from the driver and not from the request.
    freeze = {};
    XRFdc_GetCalFreeze(&instance, 0, 1, &freeze);
    EXPECT_EQ(freeze.CalFrozen, 1u);
    EXPECT_EQ(freeze.DisableFreezePin, 1u);
  }
}

// StartUp runs the tiles of one converter type back to operation and returns once they run.
TEST(rfdc_driver, start_up_runs_the_tiles_of_one_type)
{
  virtual_fabric board;
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  XRFdc instance = {};
  ASSERT_TRUE(initialise(&instance));
  fabric_access f;
  // Register tile numbers count the DAC tiles first: 0 and 2 are DAC tiles 0 and 2, while 4 and 6
  // are ADC tiles 0 and 2.
  const int present[] = {0, 2, 4, 6};
  for (int t : present)
  {
    // The target state is set before the restart is triggered, and the tile then stops at state 3
    // instead of running on to 15.
    f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART_STATE) = 0x0003;
    f.word(vc::BASE + vc::tile_offset(t) + vc::RESTART) = 1;
  }
  // The restarts take their own time, so poll until the four tiles read 3; checking at once could
  // still see 15.
  ASSERT_TRUE(fabric_access::wait_for([&] {
    for (int t : present)
      if (f.word(vc::BASE + vc::tile_offset(t) + vc::CURRENT_STATE) != 3)
        return false;
    return true;
  }));
  XRFdc_IPStatus status = {};
  XRFdc_GetIPStatus(&instance, &status);
  EXPECT_EQ(status.State, 0u);
  EXPECT_EQ(status.ADCTileStatus[0].PowerUpState, 0u);

  // Tile -1 stands for all tiles of the type. The DAC tiles must stay at 3.
  EXPECT_EQ(XRFdc_StartUp(&instance, XRFDC_ADC_TILE, -1), XRFDC_SUCCESS);
  for (int t : {4, 6})
    EXPECT_EQ(f.word(vc::BASE + vc::tile_offset(t) + vc::CURRENT_STATE), 15u);
  for (int t : {0, 2})
    EXPECT_EQ(f.word(vc::BASE + vc::tile_offset(t) + vc::CURRENT_STATE), 3u);
  EXPECT_EQ(XRFdc_StartUp(&instance, XRFDC_DAC_TILE, 2), XRFDC_SUCCESS);
  EXPECT_EQ(f.word(vc::BASE + vc::tile_offset(2) + vc::CURRENT_STATE), 15u);
  EXPECT_EQ(f.word(vc::BASE + vc::tile_offset(0) + vc::CURRENT_STATE), 3u);
  // Here tiles are numbered within their type, 0 to 3, so 4 is refused even though register tile 4
  // exists.
  EXPECT_EQ(XRFdc_StartUp(&instance, XRFDC_DAC_TILE, 4), XRFDC_FAILURE);
}

// The board directory's "rfdc_refuse" file makes the named calls fail and change nothing, for
// the type and block a line names.
TEST(rfdc_driver, refused_calls_fail_and_change_nothing)
{
  virtual_fabric board;
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  XRFdc instance = {};
  ASSERT_TRUE(initialise(&instance));

  struct refusal_case
  {
    const char* file;
    const char* what;
    std::function<bool(XRFdc*)> succeeds;
    bool refused;
    enum
    {
      nothing,
      dither,
      dac_zone
    } changes = nothing;  // the setting the call would change
  };
  auto set_dither = [](XRFdc* r) {
    return XRFdc_SetDither(r, 0, 0, 0) == XRFDC_SUCCESS;
  };
  auto set_adc_zone = [](XRFdc* r) {
    return XRFdc_SetNyquistZone(r, XRFDC_ADC_TILE, 0, 0, 2) == XRFDC_SUCCESS;
  };
  auto set_dac_zone = [](XRFdc* r) {
    return XRFdc_SetNyquistZone(r, XRFDC_DAC_TILE, 0, 0, 2) == XRFDC_SUCCESS;
  };
  auto get_zone_2_1 = [](XRFdc* r) {
    uint32_t z;
    return XRFdc_GetNyquistZone(r, XRFDC_ADC_TILE, 2, 1, &z) == XRFDC_SUCCESS;
  };
  auto get_zone_2_0 = [](XRFdc* r) {
    uint32_t z;
    return XRFdc_GetNyquistZone(r, XRFDC_ADC_TILE, 2, 0, &z) == XRFDC_SUCCESS;
  };
  auto metal = [](XRFdc*) {
    metal_init_params p = METAL_INIT_DEFAULTS;
    return metal_init(&p) == 0;
  };
  auto lookup = [](XRFdc*) {
    return XRFdc_LookupConfig(0) != nullptr;
  };
  auto start_up = [](XRFdc* r) {
    return XRFdc_StartUp(r, XRFDC_ADC_TILE, -1) == XRFDC_SUCCESS;
  };
  // A line holds a call's name, then optionally a type, and a tile with its block. A line that
  // starts with #, a name that merely begins with the call's name, and a tile without its block
  // refuse nothing.
  const refusal_case cases[] = {
      {"XRFdc_SetDither\n", "dither", set_dither, true, refusal_case::dither},
      {"# XRFdc_SetDither\n", "a comment", set_dither, false, refusal_case::dither},
      {"XRFdc_SetDitherX\n", "another name", set_dither, false, refusal_case::dither},
      {"XRFdc_SetNyquistZone dac\n", "DAC zones, ADC", set_adc_zone, false},
      {"XRFdc_SetNyquistZone dac\n", "DAC zones, DAC", set_dac_zone, true, refusal_case::dac_zone},
      {"XRFdc_GetNyquistZone adc 2 1\n", "one block", get_zone_2_1, true},
      {"XRFdc_GetNyquistZone adc 2 1\n", "another block", get_zone_2_0, false},
      {"XRFdc_GetNyquistZone 2\n", "half a block", get_zone_2_1, false},
      {"metal_init\nXRFdc_LookupConfig\n", "metal", metal, true},
      {"metal_init\nXRFdc_LookupConfig\n", "look-up", lookup, true},
      {"XRFdc_StartUp adc\n", "start-up", start_up, true},
  };
  for (const refusal_case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Every case starts from the settings of a fresh design.
    uint32_t zone = 1;
    // These resets must run while no refusal file exists, or the file could refuse them too. They
    // matter because an accepted call leaves dither at 0 or a zone at 2 for the next case.
    XRFdc_SetNyquistZone(&instance, XRFDC_ADC_TILE, 0, 0, 1);
    XRFdc_SetNyquistZone(&instance, XRFDC_DAC_TILE, 0, 0, 1);
    XRFdc_SetDither(&instance, 0, 0, 1);
    FILE* f = fopen((board.dir + "/rfdc_refuse").c_str(), "w");
    ASSERT_TRUE(f);
    fputs(c.file, f);
    fclose(f);
    EXPECT_EQ(c.succeeds(&instance), !c.refused);
    // Removed before the read-backs, so that neither they nor the next case's resets are refused.
    remove((board.dir + "/rfdc_refuse").c_str());
    // A refused setting leaves the converter as it was.
    uint32_t dither = 0;
    XRFdc_GetDither(&instance, 0, 0, &dither);
    XRFdc_GetNyquistZone(&instance, XRFDC_DAC_TILE, 0, 0, &zone);
    if (c.changes == refusal_case::dither)
    {
      EXPECT_EQ(dither, c.refused ? 1u : 0u);
    }
    if (c.changes == refusal_case::dac_zone)
    {
      EXPECT_EQ(zone, c.refused ? 1u : 2u);
    }
  }
}

}  // namespace
