/*
 * Feeds the front panel's two data sources, the network address lookup and the chip temperature
 * reader, with small text files in place of the system's own. Each test gets a fresh temporary
 * directory from the shared fixture, writes the files the function expects, and checks the value
 * or display line that comes out, then what happens when the input is absent or unusable.
 */
#include "tools/front_panel/network_address.h"
#include "tools/front_panel/temperatures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class scratch_dir : public ::testing::Test
{
 protected:
  std::string dir;
  void SetUp() override
  {
    // An array, not a pointer to a literal, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qev-front-panel-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override
  {
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of TearDown.
    std::filesystem::remove_all(dir, ignored);
  }
  std::string write(const std::string& name, const std::string& text)
  {
    std::string path = dir + "/" + name;
    // Opening with "w" empties an existing file, so a test can write the same name again to change
    // a reading.
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
  }
};

using network_address = scratch_dir;

const char* const LOOPBACK_ONLY =
    "Main:\n"
    "  +-- 0.0.0.0/0 3 0 5\n"
    "     +-- 127.0.0.0/8 2 0 2\n"
    "        +-- 127.0.0.0/31 1 0 0\n"
    "           |-- 127.0.0.0\n"
    "              /8 host LOCAL\n"
    "           |-- 127.0.0.1\n"
    "              /32 host LOCAL\n"
    "        |-- 127.255.255.255\n"
    "           /32 link BROADCAST\n";

TEST_F(network_address, the_first_local_host_route_past_the_loopback_is_the_address)
{
  std::string table = std::string(LOOPBACK_ONLY) +
                      "     +-- 192.168.1.0/24 2 0 2\n"
                      "        |-- 192.168.1.0\n"
                      "           /24 link UNICAST\n"
                      "        |-- 192.168.1.42\n"
                      "           /32 host LOCAL\n"
                      "        |-- 10.0.0.7\n"
                      "           /32 host LOCAL\n";
  char address[64] = "";
  EXPECT_TRUE(find_network_address(write("fib_trie", table).c_str(), address, sizeof address));
  EXPECT_STREQ(address, "192.168.1.42");
}

TEST_F(network_address, only_the_loopback_or_no_table_means_no_address)
{
  char address[64] = "";
  EXPECT_FALSE(
      find_network_address(write("fib_trie", LOOPBACK_ONLY).c_str(), address, sizeof address));
  EXPECT_FALSE(find_network_address((dir + "/missing").c_str(), address, sizeof address));
}

using chip_temperature_files = scratch_dir;

TEST_F(chip_temperature_files, temperatures_come_from_raw_offset_and_scale)
{
  // The reading is (raw + offset) x scale in thousandths of a degree: (40000 - 36058) x
  // 7.771514892 is about 30635, shown as 30.6C.
  write("in_temp0_ps_temp_raw", "40000\n");
  write("in_temp0_ps_temp_offset", "-36058\n");
  write("in_temp0_ps_temp_scale", "7.771514892\n");
  // A raw value of 0 stands for an unloaded PL; put through the formula it would come out near
  // -280 degrees.
  write("in_temp2_pl_temp_raw", "0\n");
  write("in_temp2_pl_temp_offset", "-36058\n");
  write("in_temp2_pl_temp_scale", "7.771514892\n");
  chip_temperatures t;
  ASSERT_TRUE(read_chip_temperatures(dir.c_str(), &t));
  char line_1[32], line_2[32];
  format_chip_temperatures(t, line_1, line_2);
  EXPECT_STREQ(line_1, "PS Temp 30.6C");
  EXPECT_STREQ(line_2, "PL Unloaded");

  // 41000 - 36058 = 4942, and times the scale that is about 38407, shown as 38.4C.
  write("in_temp2_pl_temp_raw", "41000\n");
  ASSERT_TRUE(read_chip_temperatures(dir.c_str(), &t));
  format_chip_temperatures(t, line_1, line_2);
  EXPECT_STREQ(line_2, "PL Temp 38.4C");

  write("in_temp2_pl_temp_scale", "not a number\n");
  EXPECT_FALSE(read_chip_temperatures(dir.c_str(), &t));
  std::filesystem::remove(dir + "/in_temp0_ps_temp_raw");
  EXPECT_FALSE(read_chip_temperatures(dir.c_str(), &t));
}

}  // namespace
