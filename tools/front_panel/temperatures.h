#pragma once

constexpr const char* AMS_DIRECTORY = "/sys/devices/platform/amba/ffa50000.ams/iio:device0";

// The processor (PS) and fabric (PL) temperatures from the system monitor's files in directory.
struct chip_temperatures
{
  double ps_celsius;
  double pl_celsius;
  bool pl_unloaded;  // the PL raw value is 0: no design loaded
};

// False when any of the six files cannot be opened or read.
bool read_chip_temperatures(const char* directory, chip_temperatures* t);

// The two lines of the temperature screen.
void format_chip_temperatures(const chip_temperatures& t, char line_1[32], char line_2[32]);
