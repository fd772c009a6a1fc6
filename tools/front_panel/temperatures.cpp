/*
 * Reads raw value, offset and scale for two sensors, converts them to Celsius and formats one
 * display line for each.
 */
#include "tools/front_panel/temperatures.h"

#include <cstdio>
#include <string>

namespace {

bool read_value(const char* directory, const char* name, float* value)
{
  std::string path = std::string(directory) + "/" + name;
  FILE* f = fopen(path.c_str(), "r");
  if (!f)
    return false;
  bool ok = fscanf(f, "%f", value) == 1;
  fclose(f);
  return ok;
}

}  // namespace

bool read_chip_temperatures(const char* directory, chip_temperatures* t)
{
  const char* names[6] = {"in_temp0_ps_temp_raw",    "in_temp0_ps_temp_offset",
                          "in_temp0_ps_temp_scale",  "in_temp2_pl_temp_raw",
                          "in_temp2_pl_temp_offset", "in_temp2_pl_temp_scale"};
  float v[6];
  // One failed read ends the whole reading and leaves *t untouched.
  for (int i = 0; i < 6; i++)
    if (!read_value(directory, names[i], &v[i]))
      return false;
  // The offset is added before scaling, and the product is in thousandths of a degree: (40000 -
  // 36000) * 7.5 = 30000 gives 30.0.
  t->ps_celsius = (v[0] + v[1]) * v[2] / 1000.0;
  t->pl_celsius = (v[3] + v[4]) * v[5] / 1000.0;
  t->pl_unloaded = v[3] == 0;
  return true;
}

void format_chip_temperatures(const chip_temperatures& t, char line_1[32], char line_2[32])
{
  snprintf(line_1, 32, "PS Temp %.1fC", t.ps_celsius);
  if (t.pl_unloaded)
    snprintf(line_2, 32, "PL Unloaded");
  else
    snprintf(line_2, 32, "PL Temp %.1fC", t.pl_celsius);
}
