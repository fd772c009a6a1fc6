#pragma once

#include "platform/rfdc_driver.h"

#include <cstdint>

class menu_adc_control;

// The converter driver's handles and the ADCs and DACs found at start-up, by inventory entry
// (hardware number).

extern XRFdc* rfdc_instance;
extern struct metal_device* rfdc_device;
// The converter generation from the driver configuration: below 2 generation 1 or 2.
extern int32_t ip_type;

struct adc_inventory_entry
{
  int32_t number;
  int32_t tile;
  int32_t block;
  int32_t nyquist_zone;
  bool dither;
  uint8_t calibration_mode;
  bool cal_frozen;
  menu_adc_control* control_menu;  // set when the ADC menus are built
};

struct dac_inventory_entry
{
  int32_t tile;
  int32_t block;
  char label[128];
  int32_t nyquist_zone;
  uint32_t generator_address;         // the DAC's signal generator registers
  uint16_t color;                     // curve colour of the entry
  volatile uint32_t* generator_regs;  // mapped by the DAC's menu
};

extern int32_t adc_count;
extern adc_inventory_entry adc_inventory[8];
extern int32_t dac_count;
extern dac_inventory_entry dac_inventory[8];

// Starts the driver, prints the tiles' status and inventories the ADCs and DACs; on the
// RFSoC4x2 every block is put into Nyquist zone 1. A driver that does not start ends the
// program (status 20).
void rfdc_driver_init();

// The five status lines of one tile ("DAC" or "ADC") as the driver reports it.
void print_tile_status(const char* kind, int tile, const XRFdc_TileStatus& status);
