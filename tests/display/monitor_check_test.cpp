// The DisplayPort output check on a virtual board: the controller's status, the mode search and
// its order, monitors that run already, monitors it cannot use, and unplugging.

#include "display/displays.h"
#include "display/dp_core.h"
#include "display/drm_output.h"
#include "display/local_display.h"
#include "sim/virtual_monitor.h"
#include "tests/app/temp_dir.h"
#include "tests/display/fake_browsers.h"
#include "tests/util/child_process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Gives each test its own board directory through the environment. The tests prepare the card here
// and run the check in a child process, so the globals it sets, its printed lines and its exit
// status belong to that one run.
class monitor_board : public testing::Test
{
 protected:
  temp_dir dir;
  void SetUp() override { setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1); }
  void TearDown() override { unsetenv("QEV_BOARD_DIR"); }

  // Attaches a monitor with these modes; running names a mode it already shows.
  static void attach(std::vector<virtual_monitor_mode> modes, int32_t link = VIRTUAL_LINK_TRAINS,
                     const virtual_monitor_mode* running = nullptr)
  {
    int fd;
    virtual_card_header* h = open_virtual_card(true, &fd);
    ASSERT_NE(h, nullptr);
    h->attached = 1;
    h->dpms = 0;
    h->link = link;
    h->mode_count = (int)modes.size();
    for (size_t i = 0; i < modes.size(); i++)
      h->modes[i] = modes[i];
    // The flag says whether the controller shows a mode at this moment. Without a running mode it
    // is 0, crtc_mode keeps its old content, and the check has to configure the output itself.
    h->crtc_mode_valid = running != nullptr;
    if (running)
      h->crtc_mode = *running;
    // Comes after all header fields are set, so that the controller's registers are published from
    // the finished state and not from a half-filled one.
    publish_virtual_dp_core(h);
    close_virtual_card(h, fd);
  }
  // Static like attach, so that the lambdas without captures that run in the child can call it
  // while their displays object lives on.
  static void detach()
  {
    int fd;
    virtual_card_header* h = open_virtual_card(false, &fd);
    ASSERT_NE(h, nullptr);
    h->attached = 0;
    h->crtc_mode_valid = 0;
    publish_virtual_dp_core(h);
    close_virtual_card(h, fd);
  }
};

// Returns the lines that begin with the prefix, in order and with repeats, which the mode search
// test relies on. A last line without a newline counts too, and a final newline adds no empty
// line: "a\nb" with prefix "b" gives one line, found when the second search returns npos.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix)
{
  std::vector<std::string> found;
  size_t at = 0;
  while (at < text.size())
  {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Searching backwards from position 0 can match only at the start of the line, so a prefix
    // that appears further along does not count.
    if (line.rfind(prefix, 0) == 0)
      found.push_back(line);
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return found;
}

// The register values that differ between the status cases; write_dp fills in the size and the
// version, which stay the same.
struct dp_registers
{
  uint32_t phy, xmit, rate, train, scramble;
};

// Sets the registers in the virtual core. The offsets are in bytes while core is an array of
// 32-bit words, hence the division by 4: 0x280 becomes index 160.
void write_dp(const dp_registers& r)
{
  volatile uint32_t* core = map_dp_core(false);
  core[0x280 / 4] = r.phy;
  core[0x080 / 4] = r.xmit;
  core[0x234 / 4] = r.rate;
  core[0x00C / 4] = r.train;
  core[0x014 / 4] = r.scramble;
  core[0x194 / 4] = 1920;
  core[0x198 / 4] = 1080;
  // Read byte by byte from the top, 07, 02 and 03 give the "version 7.2.3" that the test expects
  // in the output.
  core[0x0FC / 4] = 0x07020300;
  unmap_dp_core(core);
}

}  // namespace

TEST_F(monitor_board, controller_status_and_its_line)
{
  // Only the first row is good. The others show what spoils the verdict: training still on, an
  // unknown link rate, an unlocked PLL, a disabled transmitter, and bad training together with bad
  // scrambling. The fifth row has phy 0x13 and still reads as locked, so there it is the
  // transmitter alone that fails.
  struct
  {
    dp_registers r;
    bool ok;
    const char* line;
  } cases[] = {
      {{0x10, 1, 3, 0, 0},
       true,
       "DP 1920x1080, PHY_PLL_LOCKED=YES, XMIT_ENABLE=YES, LINK_RATE=2.70Gb/s, SCRAMBLE=YES, "
       "TRAIN=OFF, OK=YES\n"},
      {{0x10, 1, 5, 2, 0},
       false,
       "DP 1920x1080, PHY_PLL_LOCKED=YES, XMIT_ENABLE=YES, LINK_RATE=5.40Gb/s, SCRAMBLE=YES, "
       "TRAIN=p2 , OK=NO \n"},
      {{0x10, 1, 2, 0, 0},
       false,
       "DP 1920x1080, PHY_PLL_LOCKED=YES, XMIT_ENABLE=YES, LINK_RATE=bad     , SCRAMBLE=YES, "
       "TRAIN=OFF, OK=NO \n"},
      {{0, 1, 1, 0, 0},
       false,
       "DP 1920x1080, PHY_PLL_LOCKED=NO , XMIT_ENABLE=YES, LINK_RATE=1.62Gb/s, SCRAMBLE=YES, "
       "TRAIN=OFF, OK=NO \n"},
      {{0x13, 0, 1, 0, 0},
       false,
       "DP 1920x1080, PHY_PLL_LOCKED=YES, XMIT_ENABLE=NO , LINK_RATE=1.62Gb/s, SCRAMBLE=YES, "
       "TRAIN=OFF, OK=NO \n"},
      {{0x10, 1, 3, 7, 2},
       false,
       "DP 1920x1080, PHY_PLL_LOCKED=YES, XMIT_ENABLE=YES, LINK_RATE=2.70Gb/s, SCRAMBLE=BAD, "
       "TRAIN=BAD, OK=NO \n"},
  };
  for (const auto& c : cases)
  {
    child_result r = run_in_child([&] {
      write_dp(c.r);
      volatile uint32_t* core = map_dp_core(true);
      // Both calls must reach the same verdict, but only the one with true prints the status line,
      // which is why the expected output holds that line once.
      bool quiet = dp_core_ok(core, false);
      bool loud = dp_core_ok(core, true);
      printf("%d %d\n", quiet, loud);
      unmap_dp_core(core);
    });
    EXPECT_EQ(r.output, std::string("Detected ZynqMP DisplayPort core version 7.2.3\n") + c.line +
                            (c.ok ? "1 1\n" : "0 0\n"));
  }
}

TEST_F(monitor_board, mode_search_order_when_the_link_never_trains)
{
  attach({{1920, 1080, 60}, {1280, 720, 60}}, VIRTUAL_LINK_FAILS);
  child_result r = run_in_child([] {
    fake_browsers* web = new fake_browsers;
    displays d(3, web, false);
    check_local_display(&d, 3);
    printf("local displays %d, size %dx%d\n", d.local_display_count,
           d.local_display_count ? d.local_displays[0]->width : 0,
           d.local_display_count ? d.local_displays[0]->height : 0);
  });
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  // Each attempt sets a target mode and, when that fails, a dummy mode before the next target. The
  // targets change fastest: the pairs of target and dummy are 0 and 0, 1 and 0, 0 and 1, 1 and 1,
  // so two modes give eight lines. After the last one the display keeps 1280x720, the mode tried
  // last, and a local display exists although the link never trained.
  std::vector<std::string> expected = {
      "Trying mode 0 with resolution 1920x1080 as target",
      "Trying mode 0 with resolution 1920x1080 as dummy",
      "Trying mode 1 with resolution 1280x720 as target",
      "Trying mode 0 with resolution 1920x1080 as dummy",
      "Trying mode 0 with resolution 1920x1080 as target",
      "Trying mode 1 with resolution 1280x720 as dummy",
      "Trying mode 1 with resolution 1280x720 as target",
      "Trying mode 1 with resolution 1280x720 as dummy",
  };
  EXPECT_EQ(lines_starting(r.output, "Trying mode"), expected) << r.output;
  EXPECT_NE(r.output.find("Local DisplayPort isn't configured.  Configuring it.\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("Failed to configure DisplayPort for local display.\nSettled on local "
                          "display size 1280x720\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("local displays 1, size 1280x720\n"), std::string::npos) << r.output;
}

TEST_F(monitor_board, mode_search_settles_on_the_first_mode_that_trains)
{
  // The monitor lists a mode too wide to try first; the next one trains at once.
  attach({{2560, 1440, 60}, {1920, 1080, 60}, {1280, 720, 60}});
  child_result r = run_in_child([] {
    displays d(3, new fake_browsers, false);
    check_local_display(&d, 3);
    printf("local displays %d\n", d.local_display_count);
  });
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  // The number is the mode's index in the monitor's own list, so skipping the wide mode 0 does not
  // renumber the next one. Success with the target ends the search without any dummy attempt.
  EXPECT_EQ(lines_starting(r.output, "Trying mode"),
            std::vector<std::string>{"Trying mode 1 with resolution 1920x1080 as target"});
  EXPECT_NE(r.output.find("Succeeded in configuring local DisplayPort to resolution 1920x1080.\n"
                          "Settled on local display size 1920x1080\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("local displays 1\n"), std::string::npos);
}

TEST_F(monitor_board, monitor_with_only_modes_too_wide_gives_no_display)
{
  attach({{2560, 1440, 60}, {3840, 2160, 30}});
  child_result r = run_in_child([] {
    fake_browsers* web = new fake_browsers;
    web->current = true;
    displays d(3, web, false);
    d.refresh();
    // Checks twice to show that a useless monitor is looked at afresh each time, and that the
    // device is closed again afterwards, seen as descriptor -1.
    for (int i = 0; i < 2; i++)
      check_local_display(&d, 3);
    d.refresh();
    printf("local displays %d, web primary %d, device %d\n", d.local_display_count,
           d.primary() == web, local_drm_fd);
  });
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  EXPECT_EQ(lines_starting(r.output, "Trying mode").size(), 0u);
  EXPECT_EQ(lines_starting(r.output, "Found no valid connectors.").size(), 2u) << r.output;
  EXPECT_NE(r.output.find("local displays 0, web primary 1, device -1\n"), std::string::npos)
      << r.output;
}

TEST_F(monitor_board, running_monitor_is_taken_over_or_reconfigured)
{
  struct
  {
    virtual_monitor_mode running;
    const char* said;
    // Both cases end at width 1920, so the number of attempts is what tells a monitor left alone
    // (0) from one that was reconfigured (1).
    size_t tries;
    int width;
  } cases[] = {
      {{1920, 1080, 60},
       "Local DisplayPort is already configured at resolution 1920x1080.  Don't change it.\n",
       0,
       1920},
      {{1024, 768, 60},
       "Local DisplayPort is already configured at resolution 1024x768.  This is too low.  "
       "Attempting to reconfigure it.\n",
       1,
       1920},
  };
  for (const auto& c : cases)
  {
    // Attaching anew in each round overwrites what the previous case left on the card.
    attach({{1920, 1080, 60}, {1024, 768, 60}}, VIRTUAL_LINK_TRAINS, &c.running);
    child_result r = run_in_child([] {
      displays d(3, new fake_browsers, false);
      check_local_display(&d, 3);
      printf("width %d\n", d.local_display_count ? d.local_displays[0]->width : 0);
    });
    ASSERT_TRUE(r.exited_with(0)) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_EQ(lines_starting(r.output, "Trying mode").size(), c.tries) << r.output;
    EXPECT_NE(r.output.find("width " + std::to_string(c.width) + "\n"), std::string::npos)
        << r.output;
  }
}

TEST_F(monitor_board, unplugged_monitor_is_dropped_and_the_browser_takes_over)
{
  attach({{1920, 1080, 60}});
  child_result r = run_in_child([] {
    fake_browsers* web = new fake_browsers;
    web->current = true;
    displays d(3, web, false);
    check_local_display(&d, 3);
    // The new local display becomes primary with this refresh, ahead of the browser that is also
    // current.
    d.refresh();
    printf("monitor primary %d\n", d.primary() == d.local_displays[0]);
    check_local_display(&d, 3);  // all well: nothing happens
    printf("still %d\n", d.local_display_count);
    detach();
    // No refresh follows before the primary and the size are printed: the check itself drops the
    // display and switches the multiplexer over to the browser's 1280x720.
    check_local_display(&d, 3);
    printf("after unplug: local displays %d, browser primary %d, size %dx%d\n",
           d.local_display_count, d.primary() == web, d.width, d.height);
    attach({{1920, 1080, 60}});
    check_local_display(&d, 3);
    printf("plugged again: local displays %d\n", d.local_display_count);
  });
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  EXPECT_NE(r.output.find("monitor primary 1\nstill 1\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("DisplayPort status was bad.  Closing it out, and trying to connect "
                          "again.\nDP 0x0, PHY_PLL_LOCKED=NO "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Connector is DISCONNECTED.\n"), std::string::npos);
  EXPECT_NE(r.output.find("Changed to new primary display with width 1280 and height 720\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("after unplug: local displays 0, browser primary 1, size 1280x720\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("plugged again: local displays 1\n"), std::string::npos) << r.output;
}

TEST_F(monitor_board, switched_off_monitor_counts_as_not_ok)
{
  attach({{1920, 1080, 60}});
  struct
  {
    int dpms;
    const char* said;
    bool ok;
  } cases[] = {
      {0, "ON\n", true}, {1, "STANDBY\n", false}, {2, "SUSPEND\n", false}, {3, "OFF\n", false}};
  for (const auto& c : cases)
  {
    int fd;
    virtual_card_header* h = open_virtual_card(false, &fd);
    // Only the power state changes and the controller's registers are not published again, so they
    // still describe a working link and the verdict must come from the connector's property.
    h->dpms = c.dpms;
    close_virtual_card(h, fd);
    child_result r = run_in_child([] {
      displays d(3, new fake_browsers, false);
      check_local_display(&d, 3);
      // The check has to run first, since it is what finds the connector whose id is passed here.
      printf("ok %d\n", (int)connector_ok(local_connector_id, false));
    });
    EXPECT_NE(r.output.find(std::string("Connector property 2 (DPMS) is:  ") + c.said),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(c.ok ? "ok 1\n" : "ok 0\n"), std::string::npos) << r.output;
  }
}

// Few descriptors to use up (a host may allow a million).
static void use_few_descriptors()
{
  rlimit r{};
  getrlimit(RLIMIT_NOFILE, &r);
  // Lowers the soft limit only, and only for the calling process, here the child.
  r.rlim_cur = 256;
  setrlimit(RLIMIT_NOFILE, &r);
}

// A process out of descriptors after start-up (a flood of connections): the check says so once,
// the program goes on, and the next check after the descriptors are back works again. At
// start-up a failure to open physical memory still ends the program with status 20.
TEST_F(monitor_board, a_check_that_cannot_open_physical_memory_after_start_up_tries_again)
{
  attach({{1920, 1080, 60}});
  child_result r = run_in_child([] {
    fake_browsers* web = new fake_browsers;
    displays d(3, web, false);
    check_local_display(&d, 3);
    printf("local displays %d\n", d.local_display_count);
    // Comes after a successful check, so the failures below count as happening after start-up and
    // must not end the program.
    use_few_descriptors();
    std::vector<int> taken;
    // Duplicates descriptor 0 until dup returns -1. From then on every open fails with "Too many
    // open files", the text in the expected warning, while printing still works because standard
    // output is already open.
    for (int fd; (fd = dup(0)) >= 0;)
      taken.push_back(fd);
    // Two failing checks in a row, yet the warning is expected once; the existing local display
    // must survive both.
    check_local_display(&d, 3);
    check_local_display(&d, 3);
    printf("still running with %d local displays\n", d.local_display_count);
    for (int fd : taken)
      close(fd);
    check_local_display(&d, 3);
    printf("local displays %d\n", d.local_display_count);
  });
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  EXPECT_EQ(lines_starting(r.output,
                           "WARNING: The DisplayPort check can't open physical memory "
                           "(Too many open files); it tries again every 2 s.")
                .size(),
            1u)
      << r.output;
  EXPECT_NE(r.output.find("still running with 1 local displays\n"), std::string::npos) << r.output;
  EXPECT_EQ(lines_starting(r.output, "The DisplayPort check maps its registers again.").size(), 1u)
      << r.output;
  // The first and the last check each print such a line. "still running with 1 local displays"
  // contains the same words but does not begin with them, so the count is 2.
  EXPECT_EQ(lines_starting(r.output, "local displays 1").size(), 2u) << r.output;

  // Physical memory that cannot be opened at all (under a plain file) at the first check.
  std::string plain = dir.write("plain-file", "x");
  child_result start = run_in_child([&] {
    fake_browsers* web = new fake_browsers;
    displays d(3, web, false);
    // A path below a plain file can be neither created nor opened. The variable changes in the
    // child only, and since no check has succeeded in that process, the failure takes the start-up
    // route and exits with 20.
    setenv("QEV_BOARD_DIR", (plain + "/board").c_str(), 1);
    check_local_display(&d, 3);
  });
  EXPECT_TRUE(start.exited_with(20)) << start.output;
  EXPECT_NE(start.output.find("ERROR: In hwalloc, can't open /dev/mem\n"), std::string::npos)
      << start.output;
}
