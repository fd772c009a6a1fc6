/*
 * Turns the self-test's path text into pairs of converter numbers. The text is split at commas,
 * each item at its arrow, and both names are looked up among the board's labels. The first bad
 * item ends the reading with a reason, leaving the paths before it in the list, so callers must
 * heed the result.
 */
#include "selftest/selftest_paths.h"

#include "core/app_state.h"
#include "core/converter_numbering.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string trimmed(const std::string& s)
{
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos)
    return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The match is exact, case included, and the index found is the software number.
int find_label(const std::string& name, int count, const char* (*label)(int32_t))
{
  for (int k = 0; k < count; k++)
    if (name == label(k))
      return k;
  return -1;
}

}  // namespace

const char* default_selftest_paths()
{
  if (board_is_rfsoc4x2)
    return "DAC B -> ADC A, DAC B -> ADC B";
  return "DAC 7 -> ADC 0, DAC 6 -> ADC 1, DAC 5 -> ADC 2, DAC 4 -> ADC 3, "
         "DAC 3 -> ADC 4, DAC 2 -> ADC 5, DAC 1 -> ADC 6, DAC 0 -> ADC 7";
}

bool parse_selftest_paths(const char* text, int dacs, int adcs, selftest_path_list* list,
                          char* error, int size)
{
  list->count = 0;
  std::string all = trimmed(text);
  if (all == "none")
    return true;
  size_t at = 0;
  // The <= gives an empty item its turn: empty text or a trailing comma is refused as not "DAC ->
  // ADC". After the last item at becomes size + 1, which ends the loop.
  while (at <= all.size())
  {
    size_t comma = all.find(',', at);
    std::string item =
        trimmed(all.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    at = comma == std::string::npos ? all.size() + 1 : comma + 1;
    size_t arrow = item.find("->");
    if (arrow == std::string::npos)
    {
      snprintf(error, size, "\"%s\" is not \"DAC -> ADC\"", item.c_str());
      return false;
    }
    int dac = find_label(trimmed(item.substr(0, arrow)), dacs, dac_label_sw);
    int adc = find_label(trimmed(item.substr(arrow + 2)), adcs, adc_label_sw);
    if (dac < 0 || adc < 0)
    {
      snprintf(error, size, "\"%s\" names a converter this board lacks", item.c_str());
      return false;
    }
    if (list->count == SELFTEST_MAX_PATHS)
    {
      snprintf(error, size, "more than %d paths", SELFTEST_MAX_PATHS);
      return false;
    }
    list->paths[list->count++] = {dac, adc};
  }
  return true;
}
