/*
 * Parses the configuration file into an app_config_set in one forward pass. The head of the file
 * is an optional board statement, then instrument settings in any order, then the first config
 * keyword. From there each configuration is a quoted name followed by settings, which a keyword
 * table maps to app_config fields. Only another config keyword or the end of the file closes a
 * block. Syntax errors end the program inside parse_error, so the caller gets no error result to
 * check.
 */
#include "core/access_settings.h"
#include "core/app_config.h"
#include "core/parse_support.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>

namespace {

// One keyword and the field its value goes to; exactly one member pointer is set, except for
// points_per_clock, which sets both point counts.
struct keyword_entry
{
  const char* keyword;
  std::string app_config::*text = nullptr;
  // 64 bits wide because rates in Hz can pass 2147483647, the limit of the int32 fields.
  int64_t app_config::*int64 = nullptr;
  int32_t app_config::*int32 = nullptr;
  bool app_config::*flag = nullptr;
  double app_config::*real = nullptr;
};

// The five makers each set one member pointer and leave the others at their null initialisers;
// read_value relies on those nulls to choose its reader.
keyword_entry text_entry(const char* k, std::string app_config::*f)
{
  keyword_entry e{k};
  e.text = f;
  return e;
}
keyword_entry int64_entry(const char* k, int64_t app_config::*f)
{
  keyword_entry e{k};
  e.int64 = f;
  return e;
}
keyword_entry int32_entry(const char* k, int32_t app_config::*f)
{
  keyword_entry e{k};
  e.int32 = f;
  return e;
}
keyword_entry flag_entry(const char* k, bool app_config::*f)
{
  keyword_entry e{k};
  e.flag = f;
  return e;
}
keyword_entry real_entry(const char* k, double app_config::*f)
{
  keyword_entry e{k};
  e.real = f;
  return e;
}

// Tried in this order; a keyword is recognised by its letters alone.
const keyword_entry keywords[] = {
    text_entry("description", &app_config::description),
    text_entry("fpga_config_command", &app_config::fpga_config_command),
    text_entry("clock_config_command", &app_config::clock_config_command),
    int64_entry("adc_sampling_rate_hz", &app_config::adc_sampling_rate_hz),
    int64_entry("dac_sampling_rate_hz", &app_config::dac_sampling_rate_hz),
    int32_entry("adc_multiplier", &app_config::adc_multiplier),
    int32_entry("dac_multiplier", &app_config::dac_multiplier),
    flag_entry("dac_loopback", &app_config::dac_loopback),
    keyword_entry{"points_per_clock"},
    int32_entry("adc_points_per_clock", &app_config::adc_points_per_clock),
    int32_entry("dac_points_per_clock", &app_config::dac_points_per_clock),
    int32_entry("time_capture_length", &app_config::time_capture_length),
    int32_entry("fft_output_size", &app_config::fft_output_size),
    real_entry("spectral_gain_adjust_dB", &app_config::spectral_gain_adjust_dB),
    flag_entry("selectable_sampling_rate", &app_config::selectable_sampling_rate),
    flag_entry("restart_app", &app_config::restart_app),
    int64_entry("spec_max_adc_sample_hz", &app_config::spec_max_adc_sample_hz),
    int32_entry("web_frame_rate", &app_config::web_frame_rate),
    text_entry("selftest_paths", &app_config::selftest_paths),
    real_entry("selftest_loss_dB", &app_config::selftest_loss_dB),
    real_entry("selftest_tolerance_dB", &app_config::selftest_tolerance_dB),
};

// The first member pointer that is not null selects the reader. An entry with none set reaches the
// last branch, where one number goes to both point counts: points_per_clock 8 gives 8 and 8, and a
// later dac_points_per_clock 16 changes the DAC's alone, because settings take effect in file
// order. Any nonzero number makes a flag true. Reals pass through a float, so they carry single
// precision although the field is a double.
void read_value(readstream& rs, app_config& config, const keyword_entry& entry)
{
  if (entry.text)
  {
    // String values may stand on a later line; numbers may not.
    skip_whitespace_and_comments(rs);
    config.*entry.text = readQuotedString(rs, true);
  }
  else if (entry.int64)
    config.*entry.int64 = readLong(rs);
  else if (entry.int32)
    config.*entry.int32 = readInt(rs);
  else if (entry.flag)
    config.*entry.flag = readInt(rs) != 0;
  else if (entry.real)
    config.*entry.real = readFloat(rs);
  else
    config.adc_points_per_clock = config.dac_points_per_clock = readInt(rs);
}

// Reads one setting; false when the keyword config (consumed) ends the block.
bool read_setting(readstream& rs, app_config& config)
{
  for (const keyword_entry& entry : keywords)
  {
    // A miss consumes nothing, so every entry is tried from the same position in the file.
    if (matchString(rs, entry.keyword))
    {
      read_value(rs, config, entry);
      return true;
    }
  }
  if (matchString(rs, "config"))
    return false;
  printf("Expecting one of these keywords:\n\n");
  for (const keyword_entry& entry : keywords)
    printf("  %s\n", entry.keyword);
  printf("\n");
  // Does not return, which is why no result follows.
  parse_error(rs);
}

}  // namespace

void parse_config_file(app_config_set& set, const char* path)
{
  // Every slot goes back to its defaults, so a setting the file leaves out never keeps a value
  // from an earlier parse.
  for (app_config& config : set.configs)
    config = app_config();
  set.count = 0;

  // Tried here first so that a missing file ends with the environment status; open_readstream
  // would end with the syntax status instead.
  FILE* test = fopen(path, "r");
  if (!test)
  {
    printf("ERROR:  Can't open configuration file \"%s\".\n", path);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  fclose(test);

  // The file stays open while its configurations are in use; a new parse replaces it.
  static readstream* config_stream = nullptr;
  if (config_stream)
  {
    fclose(config_stream->file);
    delete config_stream;
  }
  config_stream = new readstream;
  readstream& rs = *config_stream;
  open_readstream(rs, path);
  printf("Parsing QevApp configuration file \"%s\".\n", path);

  skip_whitespace_and_comments(rs);
  // Recognised only as the first statement. Without it board_name keeps the value it had.
  if (matchString(rs, "board"))
  {
    skip_whitespace_and_comments(rs);
    board_name = readQuotedString(rs);
  }
  // Settings of the instrument rather than of a configuration, before the first config, in any
  // order: access and the SCPI server.
  the_access_settings = access_settings();
  // Reset like the access settings, so that a line removed from the file also loses its effect on
  // the next parse.
  scpi_port = DEFAULT_SCPI_PORT;
  scpi_listen_address.clear();
  for (;;)
  {
    skip_whitespace_and_comments(rs);
    if (read_access_setting(rs, the_access_settings))
      continue;
    if (matchString(rs, "scpi_port"))
    {
      int32_t port = readInt(rs);
      // 0 and 65535 are accepted, -1 and 65536 are refused. The check comes before the assignment,
      // so scpi_port never holds a refused number.
      if (port < 0 || port > 65535)
      {
        printf("ERROR:  scpi_port %d is not a TCP port (0 turns the server off).\n", port);
        parse_error(rs);
      }
      scpi_port = port;
    }
    else if (matchString(rs, "scpi_listen_address"))
    {
      skip_whitespace_and_comments(rs);
      scpi_listen_address = readQuotedString(rs);
    }
    else
      break;
  }
  if (!matchString(rs, "config"))
  {
    printf("Expecting \"config\" statement.\n");
    parse_error(rs);
  }

  // Each pass starts just after a config keyword; a file may not end there.
  for (;;)
  {
    skip_whitespace_and_comments(rs);
    // Checked before the slot is used, so configs is indexed with MAX_CONFIGS - 1 at most.
    if (set.count > app_config_set::MAX_CONFIGS - 1)
    {
      printf("ERROR: Exceeded maximum number of configurations, which is currently %d\n",
             app_config_set::MAX_CONFIGS);
      parse_error(rs);
    }
    app_config& config = set.configs[set.count];
    config.name = readQuotedString(rs);
    bool more = false;
    // End of file closes the last configuration with more still false; a config keyword sets it,
    // and the outer loop goes on to the next name.
    while (skip_whitespace_and_comments(rs) != -1)
    {
      if (!read_setting(rs, config))
      {
        more = true;
        break;
      }
    }
    printf("Read configuration %d from file \"%s\":\n", set.count, path);
    print_app_config(config);
    // Counted only once complete, so the message above shows the index from 0 and count ends as
    // the number of configurations read.
    set.count++;
    if (!more)
      return;
  }
}
