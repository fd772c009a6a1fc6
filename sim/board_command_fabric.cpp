/*
 * Offers the commands that start and stop the fabric simulator. For a start, the owner options are
 * taken out of the command line first, the rest is parsed as bench options, and both results go to
 * start_fabric. A failure in either step prints its message with the usage and starts nothing.
 */
#include "sim/board_command.h"
#include "sim/fabric_bench.h"
#include "sim/fabric_owner.h"
#include "sim/fabric_process.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const OWNER_USAGE =
    "  --owner PID               a process the fabric serves: it ends soon after that process\n"
    "                            has ended (so does one QEV_BOARD_OWNER=PID names; default none)\n";

// Takes "--owner PID" (or "--owner=PID") out of the options, the rest being the bench's, and adds
// the owner that QEV_BOARD_OWNER names.
bool take_owners(std::vector<char*>& options, fabric_owners* owners, char* error, int size)
{
  std::vector<char*> rest;
  for (size_t i = 0; i < options.size(); i++)
  {
    // "--owner=12" carries its value, "--owner 12" takes the next argument and moves i past it,
    // and anything else is kept in its order for the bench.
    const char* value = nullptr;
    if (strncmp(options[i], "--owner=", 8) == 0)
      value = options[i] + 8;
    else if (strcmp(options[i], "--owner") != 0)
    {
      rest.push_back(options[i]);
      continue;
    }
    else if (i + 1 < options.size())
      value = options[++i];
    else
    {
      snprintf(error, size, "--owner needs a value.");
      return false;
    }
    if (!add_fabric_owner(owners, value, "--owner", error, size))
      return false;
  }
  options = rest;
  const char* named = getenv("QEV_BOARD_OWNER");
  // An unset or empty variable counts as success; otherwise its owner joins those of the command
  // line.
  return !(named && named[0]) || add_fabric_owner(owners, named, "QEV_BOARD_OWNER", error, size);
}

int load_fabric(int argc, char** argv)
{
  fabric_bench bench;
  fabric_owners owners;
  char error[200];
  std::vector<char*> options(argv + 1, argv + argc);
  // The && keeps the order: take_owners shortens options before its size and data are passed on,
  // and after its failure the bench's parser does not run and cannot replace the message.
  bool parsed =
      take_owners(options, &owners, error, sizeof error) &&
      parse_fabric_options((int)options.size(), options.data(), &bench, error, sizeof error);
  if (!parsed)
  {
    printf("%s\n\nUsage: qev_board fabric [options]\n%s%s\n", error, FABRIC_OPTIONS_USAGE,
           OWNER_USAGE);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  int status = start_fabric(bench, owners);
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
