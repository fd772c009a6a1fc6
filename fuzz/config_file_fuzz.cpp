// The configuration file, a whole file per input. A file the parser accepts must give records
// within the grammar's limits, and writing those records back out as a file must parse to the
// very same records: whatever the reader made of odd text, it made consistently. A file it
// refuses must end through the parse-failure exit with status 10, never anything else.

#include "core/app_config.h"
#include "core/readstream.h"
#include "fuzz/fuzz_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct parse_failed
{
  int status;
};

void unwind_to_harness(int status)
{
  throw parse_failed{status};
}

// The input lives in a memory file, opened by path as the program opens its file.
int input_fd = -1;
char input_path[64];

void write_input(const void* data, size_t size)
{
  FUZZ_CHECK(ftruncate(input_fd, 0) == 0);
  FUZZ_CHECK(pwrite(input_fd, data, size, 0) == (ssize_t)size);
}

// True when the file parsed; false when it was refused the way a syntax error must be.
bool parse(app_config_set& set)
{
  board_name.clear();
  try
  {
    parse_config_file(set, input_path);
  }
  catch (const parse_failed& failure)
  {
    FUZZ_CHECK(failure.status == 10);
    return false;
  }
  return true;
}

bool simple_string_ok(const std::string& s)
{
  return s.size() <= 199 && s.find('"') == std::string::npos && s.find('\n') == std::string::npos;
}

std::string escaped(const std::string& s)
{
  std::string out = "\"";
  for (char c : s)
  {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// A number the float reader takes back exactly: fixed notation, as the reader knows no exponent
// sign; the infinities as a number too large for a float.
std::string float_text(double value)
{
  float f = (float)value;
  FUZZ_CHECK((double)f == value);
  if (std::isinf(f))
    return f > 0 ? "1e99" : "-1e99";
  char text[100];
  auto [end, error] = std::to_chars(text, text + sizeof text, f, std::chars_format::fixed);
  FUZZ_CHECK(error == std::errc());
  FUZZ_CHECK(end - text <= 99);
  return std::string(text, end);
}

std::string written_out(const app_config_set& set)
{
  std::string file;
  if (!board_name.empty())
    file += "board \"" + board_name + "\"\n";
  for (int i = 0; i < set.count; i++)
  {
    const app_config& c = set.configs[i];
    file += "config \"" + c.name + "\"\n";
    file += "description " + escaped(c.description) + "\n";
    file += "fpga_config_command " + escaped(c.fpga_config_command) + "\n";
    file += "clock_config_command " + escaped(c.clock_config_command) + "\n";
    file += "adc_sampling_rate_hz " + std::to_string(c.adc_sampling_rate_hz) + "\n";
    file += "dac_sampling_rate_hz " + std::to_string(c.dac_sampling_rate_hz) + "\n";
    file += "adc_multiplier " + std::to_string(c.adc_multiplier) + "\n";
    file += "dac_multiplier " + std::to_string(c.dac_multiplier) + "\n";
    file += "dac_loopback " + std::to_string((int)c.dac_loopback) + "\n";
    file += "adc_points_per_clock " + std::to_string(c.adc_points_per_clock) + "\n";
    file += "dac_points_per_clock " + std::to_string(c.dac_points_per_clock) + "\n";
    file += "time_capture_length " + std::to_string(c.time_capture_length) + "\n";
    file += "fft_output_size " + std::to_string(c.fft_output_size) + "\n";
    file += "spectral_gain_adjust_dB " + float_text(c.spectral_gain_adjust_dB) + "\n";
    file += "selectable_sampling_rate " + std::to_string((int)c.selectable_sampling_rate) + "\n";
    file += "restart_app " + std::to_string((int)c.restart_app) + "\n";
    file += "spec_max_adc_sample_hz " + std::to_string(c.spec_max_adc_sample_hz) + "\n";
  }
  return file;
}

bool same(const app_config& a, const app_config& b)
{
  return a.name == b.name && a.description == b.description &&
         a.fpga_config_command == b.fpga_config_command &&
         a.clock_config_command == b.clock_config_command &&
         a.adc_sampling_rate_hz == b.adc_sampling_rate_hz &&
         a.dac_sampling_rate_hz == b.dac_sampling_rate_hz && a.adc_multiplier == b.adc_multiplier &&
         a.dac_multiplier == b.dac_multiplier && a.dac_loopback == b.dac_loopback &&
         a.adc_points_per_clock == b.adc_points_per_clock &&
         a.dac_points_per_clock == b.dac_points_per_clock &&
         a.time_capture_length == b.time_capture_length && a.fft_output_size == b.fft_output_size &&
         memcmp(&a.spectral_gain_adjust_dB, &b.spectral_gain_adjust_dB, sizeof(double)) == 0 &&
         a.selectable_sampling_rate == b.selectable_sampling_rate &&
         a.restart_app == b.restart_app && a.spec_max_adc_sample_hz == b.spec_max_adc_sample_hz;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  parse_failure_exit = unwind_to_harness;
  input_fd = memfd_create("qevapp.config", 0);
  FUZZ_CHECK(input_fd >= 0);
  snprintf(input_path, sizeof input_path, "/proc/self/fd/%d", input_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static app_config_set first, second;
  write_input(data, size);
  if (!parse(first))
    return 0;

  FUZZ_CHECK(first.count >= 1 && first.count <= app_config_set::MAX_CONFIGS);
  FUZZ_CHECK(simple_string_ok(board_name));
  const app_config defaults;
  for (int i = 0; i < app_config_set::MAX_CONFIGS; i++)
  {
    const app_config& c = first.configs[i];
    if (i >= first.count)
    {
      FUZZ_CHECK(same(c, defaults));
      continue;
    }
    FUZZ_CHECK(simple_string_ok(c.name));
    FUZZ_CHECK(c.description.size() <= 1999);
    FUZZ_CHECK(c.fpga_config_command.size() <= 1999);
    FUZZ_CHECK(c.clock_config_command.size() <= 1999);
    FUZZ_CHECK(!std::isnan(c.spectral_gain_adjust_dB));
  }

  std::string board = board_name;
  std::string again = written_out(first);
  write_input(again.data(), again.size());
  FUZZ_CHECK(parse(second));
  FUZZ_CHECK(board_name == board);
  FUZZ_CHECK(second.count == first.count);
  for (int i = 0; i < app_config_set::MAX_CONFIGS; i++)
    FUZZ_CHECK(same(first.configs[i], second.configs[i]));
  return 0;
}
