#pragma once

#include <cstdint>

// Brings the converter's tiles up and down through their power-on state machines and reports
// their states, straight on the converter's registers.
class rfdc_control
{
 public:
  bool active = false;
  uint32_t base;
  volatile uint32_t* common;
  volatile uint32_t* tiles[8];  // 0-3 DAC tiles, 4-7 ADC tiles

  // Maps the registers, master-resets the converter, waits for the tiles, reports them and
  // turns every tile on.
  rfdc_control();

  // Counts the tiles present and running; with print, reports each one.
  void report(bool print, int* present, int* running);
  // Runs every tile's power-on sequence through to normal operation.
  void turn_on(bool print);
  // Every present tile is running.
  bool all_running(bool print);
  // Stops every tile before clock configuration; a tile still running ends the program
  // (status 20). Then unmaps the registers and deletes the object.
  void shut_down();

 private:
  ~rfdc_control();
  void restart_all(uint32_t end_state);
  void wait_for_tiles();
};

extern rfdc_control* the_rfdc_control;

// Shuts the converters down once, whichever of the exit handler and the interrupt comes first.
void shut_down_converters();

// Name of a tile state in every state report.
const char* tile_state_name(uint32_t state);
