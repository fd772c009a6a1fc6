#include "tools/clock_config/clock_config_program.h"

#include "board/freqs_file.h"
#include "tools/clock_config/clock_check.h"
#include "tools/clock_config/clock_configure.h"
#include "tools/clock_config/clock_locks.h"
#include "tools/clock_config/clock_request.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstring>

int clock_config_main(int argc, char** argv)
{
  // Beside the forms of the usage: the self-test's look at the locks, which changes nothing.
  if (argc == 2 && strcmp(argv[1], "-locks") == 0)
    return report_clock_locks();
  clock_request request;
  if (!parse_clock_request(argc, argv, &request))
  {
    print_clock_config_usage(argv[0]);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  delete_freqs_file();
  if (request.check)
  {
    double adc_mhz, dac_mhz;
    check_clock_request(request, &adc_mhz, &dac_mhz);
    printf("%.6f %.6f\n", adc_mhz, dac_mhz);
    return 0;
  }
  // Progress goes to both streams; keep them in order on a terminal or a shared log.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  configure_clocks(request);
  return 0;
}
