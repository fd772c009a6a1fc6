/*
 * Drives a real configuration menu on an in-memory screen and checks what it asks of the clock
 * command, what it prints, and which rates and graph limits it leaves behind. A test sets the
 * clock command's answer, enters a rate through request(), and, if a dialog comes up, presses one
 * of its buttons through choose(). The command logs its arguments to a file in the scratch folder,
 * so calls() shows both the questions and the runs that apply a rate. The configuration set, the
 * current configuration and the derived rates are globals, which SetUp fills through
 * make_current(). The last test forks, because a restart that works replaces the process that asks
 * for it.
 */
#include "app/menu_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_inventory.h"
#include "app/main_menu.h"
#include "audio/beep_manager.h"
#include "data/graph_config.h"
#include "menus/menu_graph_select.h"
#include "sim/virtual_clocks.h"
#include "tests/app/temp_dir.h"
#include "tests/sim/virtual_fabric.h"
#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/are_you_sure.h"

// LeakSanitizer finds this function by its name, hence the C linkage. A line of the string names a
// library, and leaks whose call stack passes through it are not reported.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\nleak:libpango\n";
}

namespace {

// An RFSoC4x2 running at 3932.16 MS/s with a fabric of the test's own, the program's
// configurations ("Fixed", current by default, and "Selectable"), a Graph Setup menu and the
// Configuration menu shown on a full-size display. The clock command is a stand-in that logs its
// arguments and, asked with -check, answers what `answer` holds; the real qev_clock_config can
// be put in its place.
class menu_config_fixture : public ::testing::Test
{
 protected:
  std::unique_ptr<virtual_fabric> board;
  temp_dir scratch;
  widget_test_display screen{1920, 1080};
  app_config_set configs;
  // Null until SetUp gets that far: a failed ASSERT there ends SetUp and skips the test body, yet
  // TearDown still runs, and deleting a null pointer does nothing.
  beep_manager* beeper = nullptr;
  menu* root = nullptr;
  menu* graph_setup = nullptr;
  menu_config* config_menu = nullptr;
  std::string fake_clock;

  void SetUp() override
  {
    // The board starts at the rate the configurations below hold, 3932.16 MHz being 3932160000 Hz,
    // so nothing has to change until a test asks for another rate.
    board = std::make_unique<virtual_fabric>(
        std::vector<std::string>{"--adc-rate", "3932.16", "--dac-rate", "3932.16"});
    ASSERT_EQ(board->loaded.status, 0) << board->loaded.out;
    // The closing exit 0 matters: without -check the bracket test fails, and its status would
    // otherwise become the script's, making an applied rate look like a failed command.
    fake_clock = scratch.write("fake_clock", "#!/bin/sh\necho \"$*\" >> " + scratch.path +
                                                 "/calls\n[ \"$1\" = -check ] && cat " +
                                                 scratch.path + "/answer\nexit 0\n");
    answer("3932.160000 3932.160000");
    configs.count = 2;
    for (int i = 0; i < 2; i++)
    {
      app_config& c = configs.configs[i];
      c.name = i == 0 ? "Fixed" : "Selectable";
      c.description = i == 0 ? "Runs at 3932.16 MSPS." : "A rate of your choice.";
      c.clock_config_command = "sh " + fake_clock;
      c.adc_sampling_rate_hz = 3932160000;
      c.dac_sampling_rate_hz = 3932160000;
      c.fft_output_size = 4096;
      // The limit for the danger dialog, 5000 MHz: 4915.2 passes below it and 6000 goes over.
      c.spec_max_adc_sample_hz = 5000000000;
      c.selectable_sampling_rate = i == 1;
    }
    the_app_config_set = &configs;
    // Comes after the loop because it copies the entry; filling the set later would leave
    // current_config with old values.
    make_current(0);
    board_is_rfsoc4x2 = true;
    board_is_zcu111 = false;
    build_hardware_data_sources();
    build_x_axis_scales();
    build_y_axis_scales();
    testing::internal::CaptureStdout();
    rfdc_driver_init();
    beeper = new beep_manager("null");
    use_beep_manager(beeper);
    testing::internal::GetCapturedStdout();

    root = new menu("Main menu", 0);
    graph_setup = new menu("Graph Setup", 0);
    graph_setup->add_item(new menu_action("New Graph", new_graph_action, graph_setup));
    root->add_item(graph_setup);
    // The menu is given Graph Setup because a new rate also moves the limits of the graphs listed
    // there.
    config_menu = new menu_config(graph_setup);
    root->add_item(config_menu);
    screen.add_to_pane(root, 1);
    screen.select_pane(1, false);
    root->select(1);
    screen.frame();
  }

  void TearDown() override
  {
    // The graph entries let go of the display while it is whole.
    delete root;
    // Unhooks the beeper before it is deleted, so the global does not point at a dead object.
    use_beep_manager(nullptr);
    delete beeper;
    board.reset();
    the_app_config_set = nullptr;
  }

  void make_current(int n)
  {
    current_config_index = n;
    // A copy, not a reference: a test can change current_config without touching the set, and a
    // rate written to the set does not show up here.
    current_config = configs.configs[n];
    update_derived_rates();
  }

  void answer(const std::string& text) { scratch.write("answer", text + "\n"); }
  std::string calls() { return read_text_file(scratch.path + "/calls"); }
  // Runs of the clock program that were not questions.
  int applied_calls()
  {
    int n = 0;
    std::string text = calls();
    // The step goes to the character after the next newline. echo ends its lines with one, so
    // after the last line the position equals the size and the loop ends; text without that
    // newline would wrap npos + 1 to 0 and start over. A log of one -check line and one plain line
    // counts 1.
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
      n += text.compare(at, 6, "-check") != 0;
    return n;
  }

  void add_graph(const char* name, int type, double xmin, double xmax)
  {
    graph_config c = make_graph_config(type);
    c.xmin = xmin;
    c.xmax = xmax;
    // Entries land behind "New Graph", which is child 0, so the first graph added is graph(1).
    graph_setup->add_item(new menu_graph_select(&screen, name, c, 0));
  }
  graph_config& graph(int i)
  {
    // The cast is unchecked: i must be 1 or more, since child 0 is a plain action and has no
    // config.
    return static_cast<menu_graph_select*>(graph_setup->child_at(i))->config;
  }

  // The dialog on the screen, if one is shown.
  are_you_sure* dialog()
  {
    // Walks from the tail, so if several dialogs were listed the last one would be found.
    for (ListElement<window>* e = screen.children->tail; e; e = e->prev_element())
      if (auto* d = dynamic_cast<are_you_sure*>(e->item))
        return d;
    return nullptr;
  }

  // Types a rate as the box would report it, and returns what was printed meanwhile.
  std::string request(double mhz)
  {
    testing::internal::CaptureStdout();
    config_menu->requested_mhz = mhz;
    config_menu->check_rate();
    return testing::internal::GetCapturedStdout();
  }

  std::string choose(int index)
  {
    are_you_sure* d = dialog();
    // A missing dialog or button gives a text that no expected message matches, so the caller's
    // check fails instead of the test crashing.
    if (!d || !d->buttons[index])
      return "no such choice";
    testing::internal::CaptureStdout();
    d->buttons[index]->send_press();
    return testing::internal::GetCapturedStdout();
  }
};

int count_color(widget_test_display& s, color c)
{
  int n = 0;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++)
      n += s.pixel(x, y) == c;
  return n;
}

TEST_F(menu_config_fixture, the_current_configuration_hides_the_restart_notice_and_another_shows_it)
{
  EXPECT_EQ(config_menu->config_list->item_count, 2);
  EXPECT_EQ(config_menu->config_list->get_selected(), 0);
  EXPECT_FALSE(config_menu->shown(config_menu->restart_button));
  EXPECT_FALSE(config_menu->shown(config_menu->rate_box));
  EXPECT_GT(config_menu->restart_button->x_offset, config_menu->width);
  // Red already on the screen before the notice appears; the later count is compared with this
  // rather than with zero.
  int red = count_color(screen, 0xF800);

  config_menu->config_list->set_selected(1);
  config_menu->request_redraw();
  screen.frame();
  EXPECT_TRUE(config_menu->shown(config_menu->restart_button));
  EXPECT_LT(config_menu->restart_button->x_offset, config_menu->width);
  EXPECT_GT(count_color(screen, 0xF800), red + 2000) << "the four red lines";
  // Drawn once: a frame later nothing asks to be drawn again.
  screen.frame();
  EXPECT_FALSE(config_menu->needs_redraw);
  EXPECT_FALSE(root->needs_redraw);
  screen.save_png("menu_config_other.png");

  // The selectable configuration, current: the rate box instead.
  make_current(1);
  // Entry 1 is still selected in the list. Now it is the current one too, so there is nothing to
  // restart for and the notice goes.
  config_menu->request_redraw();
  screen.frame();
  EXPECT_FALSE(config_menu->shown(config_menu->restart_button));
  EXPECT_TRUE(config_menu->shown(config_menu->rate_box));
  EXPECT_LT(config_menu->rate_box->y_offset, config_menu->height);
  screen.save_png("menu_config_rate.png");
}

TEST_F(menu_config_fixture, the_clock_program_is_asked_with_the_rate_or_the_base_and_multipliers)
{
  answer("4915.200000 4915.200000");
  request(4915.2);
  EXPECT_EQ(calls().substr(0, calls().find('\n')), "-check 4915.200000 4915.200000");

  scratch.write("calls", "");
  current_config.adc_multiplier = 4;
  current_config.dac_multiplier = 2;
  // With multipliers set, the command gets a base rate and both factors: 4915.2 / 4 = 1228.8,
  // followed by 4 and 2.
  request(4915.2);
  EXPECT_EQ(calls().substr(0, calls().find('\n')), "-check 1228.800000 4 2");
  // Applied the same way, with the base rate.
  EXPECT_NE(calls().find("\n1228.800000 4 2\n"), std::string::npos) << calls();
}

TEST_F(menu_config_fixture, an_exact_rate_within_specification_is_applied_without_asking)
{
  // At 3932.16 a zone is 1966.08 wide. The first two graphs show a whole zone and must follow the
  // new rate, to 0..2457.6 and 2457.6..4915.2; the third shows part of one and stays. The fourth
  // has the first one's limits but type 0, and stays as well.
  add_graph("first zone", 1, 0, 1966.08);
  add_graph("second zone", 5, 1966.08, 3932.16);
  add_graph("part", 1, 100, 500);
  add_graph("time", 0, 0, 1966.08);
  // Off by a ten-millionth of a MHz, which still counts as exact, so no dialog is expected.
  answer("4915.2000001 4915.2");
  std::string out = request(4915.2);
  EXPECT_EQ(dialog(), nullptr);
  // The leading newline picks out the applying run: in the question the same numbers follow
  // "-check " on the first line.
  EXPECT_NE(calls().find("\n4915.200000 4915.200000\n"), std::string::npos) << calls();
  EXPECT_NE(out.find("Command \"sh " + fake_clock + " 4915.200000 4915.200000\" returned 0\n"),
            std::string::npos)
      << out;

  // Taken as the clock program can make it.
  EXPECT_NEAR(adc_rate_mhz, 4915.2, 1e-6);
  EXPECT_NEAR(dac_rate_mhz, 4915.2, 1e-6);
  // The set holds whole hertz, so the 0.1 Hz excess in the answer is gone here, while
  // requested_mhz keeps it.
  EXPECT_EQ(configs.configs[0].adc_sampling_rate_hz, 4915200000);
  EXPECT_EQ(current_config.adc_sampling_rate_hz, 3932160000) << "the copy is not touched";
  EXPECT_DOUBLE_EQ(config_menu->requested_mhz, 4915.2000001);

  struct
  {
    double xmin, xmax;
  } expected[] = {{0, 2457.6}, {2457.6, 4915.2}, {100, 500}, {0, 1966.08}};
  for (int i = 0; i < 4; i++)
  {
    EXPECT_NEAR(graph(i + 1).xmin, expected[i].xmin, 1e-6) << i;
    EXPECT_NEAR(graph(i + 1).xmax, expected[i].xmax, 1e-6) << i;
  }
  EXPECT_NE(out.find("Graph has xmin=100.000000, xmax=500.000000.  Not changing.\n"),
            std::string::npos);
  EXPECT_NE(out.find("Results from XRFdc_GetIPStatus"), std::string::npos);
}

TEST_F(menu_config_fixture, inexact_and_out_of_specification_rates_are_confirmed_first)
{
  // Button 1 takes the rate and button 3 stays at the old one. 4000 is answered with 4000.123456
  // and is inexact; 6000 is answered exactly but exceeds the 5000 MHz limit.
  struct
  {
    const char* what;
    double request;
    const char* answer;
    const char* message;
    int choice;
    bool applied;
    const char* printed;
  } cases[] = {
      {"inexact, refused", 4000, "4000.123456 4000.123456",
       "Warning: New Frequency will be inexact.", 3, false,
       "Inexact frequency 4000.123456 rejected by user.\n"},
      {"inexact, taken", 4000, "4000.123456 4000.123456", "Warning: New Frequency will be inexact.",
       1, true, "Inexact frequency 4000.123456 accepted by user.\n"},
      {"too fast, refused", 6000, "6000.000000 6000.000000",
       "DANGER: 6000.000000MHz exceeds max 5000.000000MHz.", 3, false,
       "Out-of-spec frequency 6000.000000 rejected by user.\n"},
      {"too fast, taken", 6000, "6000.000000 6000.000000",
       "DANGER: 6000.000000MHz exceeds max 5000.000000MHz.", 1, true,
       "Out-of-spec frequency 6000.000000 accepted by user.\n"},
  };
  for (auto& c : cases)
  {
    // The cases share one fixture, and an accepted rate is written into the set. It is put back
    // before make_current copies it, or the next case would start from the rate taken before.
    configs.configs[0].adc_sampling_rate_hz = configs.configs[0].dac_sampling_rate_hz = 3932160000;
    make_current(0);
    // The menu remembers rates of its own, which have to match the restored configuration.
    config_menu->requested_mhz = config_menu->achievable_mhz = adc_rate_mhz;
    scratch.write("calls", "");
    answer(c.answer);
    request(c.request);
    are_you_sure* d = dialog();
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_STREQ(d->message, c.message) << c.what;
    EXPECT_EQ(d->buttons[0], nullptr);
    EXPECT_EQ(d->buttons[2], nullptr);
    EXPECT_STREQ(d->labels[3], "Don't change; stay at 3932.160000MHz.") << c.what;
    std::string out = choose(c.choice);
    EXPECT_EQ(dialog(), nullptr) << c.what;
    EXPECT_NE(out.find(c.printed), std::string::npos) << c.what << ": " << out;
    // The clock program is run (not only asked) only when the rate is taken.
    EXPECT_EQ(applied_calls(), c.applied ? 1 : 0) << c.what << ": " << calls();
    // atof stops at the space, so it reads the first of the two numbers in the answer.
    double expected = c.applied ? atof(c.answer) : 3932.16;
    EXPECT_NEAR(adc_rate_mhz, expected, 1e-6) << c.what;
    // After a refusal the request falls back to the running rate, so the menu does not go on
    // holding a rate that was turned down.
    EXPECT_NEAR(config_menu->requested_mhz, expected, 1e-6) << c.what;
    EXPECT_NEAR(config_menu->achievable_mhz, expected, 1e-6) << c.what;
  }
}

TEST_F(menu_config_fixture, a_clock_program_without_an_answer_keeps_the_last_achievable_rate)
{
  // Leaves a lone newline in the answer file, so the command succeeds but prints no numbers.
  answer("");
  std::string out = request(4000);
  EXPECT_NE(out.find("Warning:  Didn't get back good values for selectable frequency."),
            std::string::npos)
      << out;
  // 3932.16 is not what was asked for: the user is asked before anything changes.
  ASSERT_NE(dialog(), nullptr);
  EXPECT_DOUBLE_EQ(config_menu->achievable_mhz, 3932.16);
  choose(3);
  EXPECT_DOUBLE_EQ(adc_rate_mhz, 3932.16);
}

// With the real clock program on the virtual board: the synthesizers are programmed for the new
// rate and the tiles run again.
TEST_F(menu_config_fixture, a_new_rate_programs_the_virtual_synthesizers_and_restarts_the_tiles)
{
  for (app_config& c : configs.configs)
    c.clock_config_command = QEV_CLOCK_CONFIG_PROGRAM;
  make_current(1);
  std::string out = request(4915.2);
  EXPECT_EQ(dialog(), nullptr) << out;
  virtual_clock_outputs clocks = read_virtual_clock_outputs();
  EXPECT_TRUE(clocks.adc.locked);
  EXPECT_NEAR(clocks.adc.output_a_hz, 4915.2e6, 1);
  EXPECT_NEAR(clocks.dac.output_a_hz, 4915.2e6, 1);
  EXPECT_EQ(out.find("WARNING:  ADC tiles didn't fully reset."), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING:  DAC tiles didn't fully reset."), std::string::npos) << out;
  XRFdc_IPStatus status{};
  XRFdc_GetIPStatus(rfdc_instance, &status);
  // Tiles that are not enabled are skipped, as they have no running state to reach.
  for (int t = 0; t < 4; t++)
    if (status.ADCTileStatus[t].IsEnabled)
    {
      EXPECT_EQ(status.ADCTileStatus[t].TileState, 15u) << "ADC tile " << t;
    }
  for (int t = 0; t < 2; t++)
    if (status.DACTileStatus[t].IsEnabled)
    {
      EXPECT_EQ(status.DACTileStatus[t].TileState, 15u) << "DAC tile " << t;
    }
  EXPECT_DOUBLE_EQ(adc_rate_mhz, 4915.2);
}

// Runs restart() in a child whose own command line is `argv`, with its output in a pipe, and
// returns what it printed and its status (restart returning: 99).
std::string restart_in_child(menu_config* m, std::vector<const char*> argv, int* status)
{
  int out[2];
  if (pipe(out) != 0)
    abort();
  // Text still buffered at the fork would exist in both processes and could be printed twice, once
  // into the pipe.
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0)
  {
    dup2(out[1], 1);
    // Both original ends go once descriptor 1 is the pipe, so they do not appear among the
    // descriptors the new program lists.
    close(out[0]);
    close(out[1]);
    // Descriptors of the old program that the new one must not inherit.
    open("/dev/null", O_RDONLY);
    // open takes the lowest free numbers, so these two fill the places the pipe's ends have just
    // left.
    open("/dev/null", O_RDONLY);
    // The vector ends with the null pointer that exec needs, which is not an argument: seven
    // elements give a count of 6.
    saved_argc = (int)argv.size() - 1;  // without the end marker
    saved_argv = const_cast<char**>(argv.data());
    m->restart();
    // A failed exec leaves everything usable.
    int fd = open("/dev/null", O_RDONLY);
    // Reached only if exec failed. Descriptor 4 must still be open then, which shows that
    // restart() did not close it on the way to the failed exec.
    printf("restart returned; fd 4 %s\n", fcntl(4, F_GETFD) >= 0 ? "open" : "closed");
    fflush(stdout);
    // _exit leaves without running the exit handlers and destructors inherited from the test
    // program. It does not flush stdio either, hence the fflush before it.
    _exit(fd >= 0 ? 99 : 98);
  }
  // While the parent holds a write end, read would not report the end of the output, and the loop
  // below would hang.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, n);
  close(out[0]);
  // Waits after the pipe is drained: a child with more output than the pipe holds would block on
  // writing while the parent waited for it.
  waitpid(pid, status, 0);
  return text;
}

TEST_F(menu_config_fixture, restart_executes_the_program_again_with_the_chosen_configuration)
{
  config_menu->config_list->set_selected(1);
  // The new program: a shell that shows its arguments and the descriptors it got.
  int status = 0;
  // After -c the shell takes one word as its script and the next, "sh", as $0, so $* starts at
  // "-config 0". The restart appends "-config 1" and leaves the older option in place.
  std::string out = restart_in_child(
      config_menu,
      {"/bin/sh", "-c", "echo \"args: $*\"; ls /proc/self/fd", "sh", "-config", "0", nullptr},
      &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("menu_config restart button push\n"), std::string::npos);
  std::string stars(54, '*');
  EXPECT_NE(out.find(stars + "\n" + stars + "\n"), std::string::npos);
  EXPECT_NE(out.find("Terminating program by exec-ing command: \" /bin/sh -c echo \"args: $*\"; "
                     "ls /proc/self/fd sh -config 0 -config 1\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("args: -config 0 -config 1\n"), std::string::npos) << out;
  // Only standard input, output, error and the listing's own directory.
  std::string fds = out.substr(out.find("\nargs: ") + 1);
  // Drops the "args:" line, leaving the descriptor listing alone.
  fds = fds.substr(fds.find('\n') + 1);
  EXPECT_EQ(fds, "0\n1\n2\n3\n");

  // No such program exists, so exec fails, restart() returns and the child ends with 99.
  out = restart_in_child(config_menu, {"/nonexistent/QevApp", nullptr}, &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 99) << out;
  EXPECT_NE(out.find("restart returned; fd 4 open"), std::string::npos) << out;
}

}  // namespace
