#include "sim/board_command.h"
#include "sim/fabric_bench.h"
#include "sim/fabric_process.h"

#include <cstdio>

namespace {

int load_fabric(int argc, char** argv)
{
  fabric_bench bench;
  char error[200];
  if (!parse_fabric_options(argc - 1, argv + 1, &bench, error, sizeof error))
  {
    printf("%s\n\nUsage: qev_board fabric [options]\n%s\n", error, FABRIC_OPTIONS_USAGE);
    return 20;
  }
  int status = start_fabric(bench);
  if (status == 0)
    printf("Virtual fabric loaded: %s, ADC %.6f MHz, DAC %.6f MHz.\n",
           bench.board == fabric_board::rfsoc4x2 ? "RFSoC4x2" : "ZCU111", bench.adc_rate_mhz,
           bench.dac_rate_mhz);
  return status;
}

int stop(int, char**)
{
  return stop_fabric() ? 0 : 20;
}

board_command_registration fabric_registration(
    {"fabric", "[options]",
     "Loads the fabric simulator (replacing a running one) and returns once it answers.",
     load_fabric});

board_command_registration stop_registration(
    {"stop", "", "Stops the fabric simulator; the fabric's registers read zeros again.", stop});

}  // namespace
