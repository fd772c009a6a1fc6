#pragma once

// The RF data converter driver and libmetal calls the program makes, with the types, fields and
// constants those calls need. On the board the vendor's library provides them (the board build
// defines QEV_VENDOR_RFDC and its headers are used instead); on a host the stand-in in
// rfdc_driver_host.cpp acts on the virtual board's converter. Only what the program uses is
// declared here, with the names the library has, so the same code builds against either.

#include <cstdint>

#ifdef QEV_VENDOR_RFDC
#include <metal/sys.h>
#include <xrfdc.h>
#else

extern "C" {

// libmetal

enum metal_log_level
{
  METAL_LOG_EMERGENCY,
  METAL_LOG_ALERT,
  METAL_LOG_CRITICAL,
  METAL_LOG_ERROR,
  METAL_LOG_WARNING,
  METAL_LOG_NOTICE,
  METAL_LOG_INFO,  // 6
  METAL_LOG_DEBUG,
};

typedef void (*metal_log_handler)(enum metal_log_level level, const char* format, ...);

// Prints library messages up to the set level on standard output.
void metal_default_log_handler(enum metal_log_level level, const char* format, ...);

struct metal_init_params
{
  metal_log_handler log_handler;
  enum metal_log_level log_level;
};

#define METAL_INIT_DEFAULTS                   \
  {                                           \
    metal_default_log_handler, METAL_LOG_INFO \
  }

// 0 on success, a negative error number otherwise.
int metal_init(const struct metal_init_params* params);

struct metal_device;

// RFdc driver

#define XRFDC_SUCCESS 0U
#define XRFDC_FAILURE 1U

// Converter type argument.
#define XRFDC_ADC_TILE 0U
#define XRFDC_DAC_TILE 1U

// IPType of the configuration: below XRFDC_GEN3 the converter is of generation 1 or 2.
#define XRFDC_GEN3 2U

// Calibration modes.
#define XRFDC_CALIB_MODE_AUTO 0U
#define XRFDC_CALIB_MODE1 1U
#define XRFDC_CALIB_MODE2 2U

#define XRFDC_NYQUIST_ZONE1 1U
#define XRFDC_NYQUIST_ZONE2 2U

#define XRFDC_DITH_DISABLE 0U
#define XRFDC_DITH_ENABLE 1U

typedef struct
{
  uint32_t DeviceId;
  uint64_t BaseAddr;  // physical base of the converter's registers
  uint32_t IPType;    // XRFDC_GEN3 (2) for generation 3, below for generations 1 and 2
} XRFdc_Config;

typedef struct
{
  uint32_t IsEnabled;       // the tile exists in the design
  uint32_t TileState;       // power-on state 0-15
  uint8_t BlockStatusMask;  // bit b: block b exists and is enabled
  uint32_t PowerUpState;    // the tile is powered up (operating)
  uint32_t PLLState;        // the tile's PLL is locked
} XRFdc_TileStatus;

typedef struct
{
  XRFdc_TileStatus DACTileStatus[4];
  XRFdc_TileStatus ADCTileStatus[4];
  uint32_t State;  // 1 when every enabled tile runs
} XRFdc_IPStatus;

typedef struct
{
  uint32_t CalFrozen;          // read back: calibration is frozen
  uint32_t DisableFreezePin;   // the freeze follows the settings, not the fabric's pin
  uint32_t FreezeCalibration;  // freeze the calibration
} XRFdc_Cal_Freeze_Settings;

typedef struct
{
  XRFdc_Config RFdc_Config;
  uint32_t IsReady;
  struct metal_device* device;
} XRFdc;

// The configuration of device DeviceId; null when the design has no such converter.
XRFdc_Config* XRFdc_LookupConfig(uint16_t DeviceId);
uint32_t XRFdc_RegisterMetal(XRFdc* InstancePtr, uint16_t DeviceId,
                             struct metal_device** DevicePtr);
uint32_t XRFdc_CfgInitialize(XRFdc* InstancePtr, XRFdc_Config* ConfigPtr);

uint32_t XRFdc_GetIPStatus(XRFdc* InstancePtr, XRFdc_IPStatus* IPStatusPtr);
// Runs the power-on sequence of one tile, or of all with Tile_Id -1.
uint32_t XRFdc_StartUp(XRFdc* InstancePtr, uint32_t Type, int Tile_Id);

uint32_t XRFdc_GetNyquistZone(XRFdc* InstancePtr, uint32_t Type, uint32_t Tile_Id,
                              uint32_t Block_Id, uint32_t* NyquistZonePtr);
uint32_t XRFdc_SetNyquistZone(XRFdc* InstancePtr, uint32_t Type, uint32_t Tile_Id,
                              uint32_t Block_Id, uint32_t NyquistZone);

// ADC blocks only.
uint32_t XRFdc_GetDither(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                         uint32_t* ModePtr);
uint32_t XRFdc_SetDither(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id, uint32_t Mode);
uint32_t XRFdc_GetCalibrationMode(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                                  uint8_t* CalibrationModePtr);
uint32_t XRFdc_SetCalibrationMode(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                                  uint8_t CalibrationMode);
uint32_t XRFdc_GetCalFreeze(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                            XRFdc_Cal_Freeze_Settings* CalFreezePtr);
uint32_t XRFdc_SetCalFreeze(XRFdc* InstancePtr, uint32_t Tile_Id, uint32_t Block_Id,
                            XRFdc_Cal_Freeze_Settings* CalFreezePtr);

}  // extern "C"

#endif
