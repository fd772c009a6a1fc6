// The setup file against the menus of a running program: what a good file restores, and that a
// damaged or foreign one leaves the defaults, says why in one line and is kept aside.

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_inventory.h"
#include "app/corner_areas.h"
#include "app/main_menu.h"
#include "app/setup_capture.h"
#include "app/setup_keeper.h"
#include "app/start_screen.h"
#include "core/trigger.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "graph/graph.h"
#include "graph/waterfall_data.h"
#include "menus/menu_graph_select.h"
#include "setup_file/saved_setup.h"
#include "setup_file/setup_file_io.h"
#include "toolkit/widgets/are_you_sure.h"
#include "toolkit/widgets/menu.h"
#include "tests/app/temp_dir.h"
#include "tests/data/fake_fft_engine.h"
#include "tests/toolkit/widgets/widget_test_display.h"

// LeakSanitizer looks this function up by its exact name, so it needs C linkage and must stay
// outside the unnamed namespace. Each line of the string is one "leak:" pattern: leaks with a
// matching frame in their allocation stack are ignored, and other leaks are still reported.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\nleak:libpango\n";
}

namespace {

// The base text for the tests. The damaged cases edit it by searching for exact phrases, so
// rewording a line here can break a case far below. The sources stand as C before A and marker
// number 2 is missing from Graph 0 on purpose: the checks on order and marker numbers depend on
// both.
const char* GOOD =
    "qev-setup 2\n"
    "[run]\ngraphs shown = yes\ngraphs running = no\n"
    "[trigger]\nsource = ADC C\nlevel = 1000\n"
    "[graph]\nname = Graph 0\ntype = Band 1\nsources = ADC C, ADC A\nx units = MHz\n"
    "y units = dBFS\naveraging = Large\nreadout = Peak\nx range = 1000 1500\ny range = -120 0\n"
    "marker 1 = curve 2, x 1200.25, reach 2\nmarker 3 = curve 1, x 1400, reach 0\n"
    "[graph]\nname = Graph 1\ntype = Band 1 Xfer Phase\nsources = ADC B\nfrom = ADC A\n"
    "x units = GHz\ny units = Degrees\naveraging = None\nx range = 0.5 2\ny range = auto\n"
    "marker 2 = curve 2, x 1.5, reach 0\n";

// One section without the "qev-setup 2" header, so it is usable only when appended to GOOD, where
// it becomes the third graph.
const char* WATERFALL =
    "[graph]\nname = Graph 2\ntype = Band 2 Waterfall\nsources = ADC B\nx units = MHz\n"
    "y units = ~dBm\naveraging = None\nx range = 2600 4000\ny range = -100 -20\n";

// Opened in binary so that the comparison with a damaged file's text is exact to the byte, zero
// bytes included. A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// t with `from` replaced by `to` and `gone` taken out.
std::string replaced_text(std::string t, const std::string& from, const std::string& to,
                          const std::string& gone)
{
  t.replace(t.find(from), from.size(), to);
  return t.erase(t.find(gone), gone.size());
}

// Builds the program's menus and screen around a scratch board directory for each test. Much of
// the state lives in globals, which the member initializers and SetUp set again each time. Members
// are destroyed in reverse order, so the directory, declared first, goes last.
class setup_restore_fixture : public ::testing::Test
{
 protected:
  temp_dir board;
  widget_test_display screen{1920, 1080};
  // The comma expression is there for its side effect: it zeroes both counts while the fixture is
  // being constructed, before SetUp builds anything. The bool itself carries nothing.
  bool no_converters = (adc_count = 0, dac_count = 0, true);
  app_config_set configs;
  // Makes configs the program's configuration set, with one entry, in the same way. It must stay
  // below configs, whose address it takes.
  bool one_config =
      (configs.count = 1, the_app_config_set = &configs, current_config_index = 0, true);
  menu* root = nullptr;
  std::unique_ptr<fake_fft_engine> engine;
  std::string path;

  // The order matters: the directory and board flags come first, then the configuration, the rates
  // derived from it, the source and scale tables, and only then the menu that is built on top of
  // them.
  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", board.path.c_str(), 1);
    board_is_rfsoc4x2 = true;
    board_is_zcu111 = false;
    current_config = app_config{};
    current_config.fft_output_size = 4096;
    // Half of this rate is 2457.6 MHz. The Band 1 view of 1000 to 1500 MHz lies below that and the
    // waterfall's 2600 to 4000 MHz above it.
    current_config.adc_sampling_rate_hz = 4915200000;
    update_derived_rates();
    build_hardware_data_sources();
    build_x_axis_scales();
    build_y_axis_scales();
    // Restoring GOOD leaves 2 and 1000 in these globals. They go back to the defaults here, which
    // the damaged cases later expect to find untouched.
    trigger_source = -1;
    trigger_level = 0;
    root = build_main_menu();
    engine = std::make_unique<fake_fft_engine>(4096);
    menu_hotspot = new hotspot<display>(&screen, menu_hotspot_handler, &screen, true);
    run_hotspot = new hotspot<display>(&screen, run_hotspot_handler, nullptr, true);
    screen.add_to_pane(run_hotspot, 0);
    screen.add_to_pane(menu_hotspot, 0);
    show_start_screen(&screen);
    screen.add_to_pane(root, 1);
    screen.select_pane(1, false);
    screen.frame();
    path = board.path + "/qevapp.setup";
  }
  // Pane 0 and the start screen are selected before the menu tree is deleted, so the pane holding
  // it is no longer the current one when it goes.
  void TearDown() override
  {
    screen.select_pane(0, true);
    show_start_screen(&screen);
    delete root;
    graphs_running = false;
  }

  // Lists the setup file and whatever was set aside from it, since both begin with the same 12
  // characters. One name in the result therefore means the file was renamed, not copied. The order
  // is whatever readdir gives.
  std::vector<std::string> files() const
  {
    std::vector<std::string> out;
    DIR* d = opendir(board.path.c_str());
    while (dirent* e = readdir(d))
      if (!strncmp(e->d_name, "qevapp.setup", 12))
        out.push_back(e->d_name);
    closedir(d);
    return out;
  }
  // Child 0 of the menu is there even without graphs, so graph i is child i + 1. The cast is
  // unchecked: callers first assert child_count.
  menu_graph_select* entry(int i)
  {
    return static_cast<menu_graph_select*>(graph_setup_menu->child_at(i + 1));
  }
};

// Nothing is written to path here. A first start without a setup is not a fault, so there is no
// message and no file set aside; the one child left is the menu's fixed entry.
TEST_F(setup_restore_fixture, a_missing_file_leaves_the_defaults_and_says_nothing)
{
  testing::internal::CaptureStdout();
  EXPECT_FALSE(restore_setup_from(path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(graph_setup_menu->child_count, 1);
  EXPECT_TRUE(files().empty());
}

// Follows one file through three stages: the configurations held by the menu entries, the graphs
// on screen, and the text the program would write from them.
TEST_F(setup_restore_fixture, a_good_file_brings_back_graphs_sources_units_ranges_and_trigger)
{
  board.write("qevapp.setup", GOOD);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(restore_setup_from(path.c_str()));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(graph_setup_menu->child_count, 3);
  const graph_config& a = entry(0)->config;
  // The file's names come back as numbers: "Band 1" is type 1, "Large" averaging 3 and, in the
  // second graph, "Band 1 Xfer Phase" type 3.
  EXPECT_EQ(a.type, 1);
  ASSERT_EQ(a.num_hw_sources, 2);
  EXPECT_STREQ(a.x_label, "MHz");
  EXPECT_EQ(a.averaging, 3);
  EXPECT_EQ(a.readout, READOUT_PEAK);
  EXPECT_NE(strstr(a.title, "ADC C"), nullptr);
  const graph_config& b = entry(1)->config;
  EXPECT_EQ(b.type, 3);
  // Sources count from 0, so "from = ADC A" is 0 and the trigger's ADC C is 2.
  EXPECT_EQ(b.reference, 0);
  EXPECT_STREQ(b.x_label, "GHz");
  EXPECT_STREQ(b.y_label, "Degrees");
  EXPECT_EQ(trigger_source, 2);
  EXPECT_EQ(trigger_level, 1000);
  EXPECT_FALSE(graphs_running);
  // The graphs are on screen with the file's views.
  ASSERT_NE(numbered_graphs[0], nullptr);
  ASSERT_NE(numbered_graphs[1], nullptr);
  EXPECT_DOUBLE_EQ(numbered_graphs[0]->view_xmin, 1000);
  EXPECT_DOUBLE_EQ(numbered_graphs[0]->view_xmax, 1500);
  EXPECT_DOUBLE_EQ(numbered_graphs[0]->view_ymin, -120);
  EXPECT_DOUBLE_EQ(numbered_graphs[1]->view_xmin, 0.5);
  // Markers on their curves, where the file put them, in the graphs on screen.
  const marker_place& m1 = a.markers[0];
  EXPECT_TRUE(m1.placed);
  // The file counts curves from 1 and the configuration from 0, so "curve 2" is 1 here.
  EXPECT_EQ(m1.curve, 1);
  // The position is kept in steps of the x data, so it takes the step to get the file's 1200.25
  // back.
  EXPECT_DOUBLE_EQ(m1.x_steps * a.x_data_step, 1200.25);
  EXPECT_EQ(m1.reach, 2);
  // Marker numbers are fixed slots: the file has markers 1 and 3, and slot 2 stays empty instead
  // of being filled by the third.
  EXPECT_FALSE(a.markers[1].placed);
  EXPECT_TRUE(a.markers[2].placed);
  EXPECT_EQ(numbered_graphs[0]->markers.count(), 2);
  EXPECT_EQ(numbered_graphs[1]->markers.count(), 1);
  // This graph names a single source, yet curve 2 is valid on it; the damaged cases show curve 3
  // refused.
  EXPECT_EQ(b.markers[1].curve, 1);

  // And what the program would write now reads back as the same setup.
  saved_setup again;
  std::string error;
  ASSERT_TRUE(read_saved_setup(write_saved_setup(capture_setup()), &again, &error)) << error;
  ASSERT_EQ(again.graphs.size(), 2u);
  // In the order the source list shows them.
  EXPECT_EQ(again.graphs[0].sources, (std::vector<std::string>{"ADC A", "ADC C"}));
  EXPECT_EQ(again.graphs[0].xmin, 1000);
  EXPECT_EQ(again.graphs[0].ymin, -120);
  EXPECT_EQ(again.graphs[1].reference, "ADC A");
  EXPECT_EQ(again.graphs[1].x_units, "GHz");
  EXPECT_EQ(again.trigger_source, "ADC C");
  ASSERT_EQ(again.graphs[0].markers.size(), 2u);
  EXPECT_EQ(again.graphs[0].markers[0].curve, 2);
  EXPECT_DOUBLE_EQ(again.graphs[0].markers[0].x, 1200.25);
  // The saved list holds just the placed markers, so its second element carries number 3.
  EXPECT_EQ(again.graphs[0].markers[1].number, 3);
  ASSERT_EQ(again.graphs[1].markers.size(), 1u);
  EXPECT_EQ(again.graphs[1].markers[0].number, 2);
  EXPECT_TRUE(again.graphs_shown);
}

// A waterfall comes back as a waterfall of its one source, with its colour scale, and is written
// again under its type's name.
TEST_F(setup_restore_fixture, a_waterfall_graph_comes_back_as_a_waterfall)
{
  board.write("qevapp.setup", std::string(GOOD) + WATERFALL);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(restore_setup_from(path.c_str()));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(graph_setup_menu->child_count, 4);
  const graph_config& c = entry(2)->config;
  EXPECT_EQ(c.type, GRAPH_BAND2_WATERFALL);
  ASSERT_EQ(c.num_hw_sources, 1);
  EXPECT_STREQ(c.y_label, "~dBm");
  ASSERT_NE(numbered_graphs[2], nullptr);
  // The type number alone would not show that the right data object was made, so the object behind
  // the graph is checked too.
  EXPECT_NE(dynamic_cast<waterfall_data*>(numbered_graphs[2]->data), nullptr);
  EXPECT_DOUBLE_EQ(numbered_graphs[2]->view_xmin, 2600);
  EXPECT_DOUBLE_EQ(numbered_graphs[2]->view_ymin, -100);
  EXPECT_DOUBLE_EQ(numbered_graphs[2]->view_ymax, -20);

  saved_setup again;
  std::string error;
  ASSERT_TRUE(read_saved_setup(write_saved_setup(capture_setup()), &again, &error)) << error;
  ASSERT_EQ(again.graphs.size(), 3u);
  const saved_graph& w = again.graphs[2];
  EXPECT_EQ(w.type, "Band 2 Waterfall");
  EXPECT_EQ(w.sources, (std::vector<std::string>{"ADC B"}));
  EXPECT_EQ(w.y_units, "~dBm");
  EXPECT_EQ(w.averaging, "None");
  // The section has no readout line, and none may appear when it is written again.
  EXPECT_EQ(w.readout, "");
  EXPECT_FALSE(w.y_auto);
  EXPECT_EQ(w.ymin, -100);
  EXPECT_EQ(w.xmax, 4000);
}

// A setup kept at 4915.2 MHz and restored into a configuration at 2457.6 MHz (a "Restart", or a
// start in another configuration): whole-zone graphs span the new zone, as after a rate change;
// other ranges keep their values within the graph's band.
TEST_F(setup_restore_fixture, ranges_kept_at_another_rate_follow_the_new_band)
{
  auto graph_text = [](int n, const char* type, const char* units, const char* range) {
    return "[graph]\nname = Graph " + std::to_string(n) + "\ntype = " + type +
           "\nsources = ADC A\nx units = " + units +
           "\ny units = dBFS\naveraging = None\nx range = " + range + "\ny range = auto\n";
  };
  struct
  {
    const char* type;
    const char* units;
    const char* range;
    double lo, hi;  // expected, in the graph's units
  } cases[] = {
      {"Band 1", "MHz", "0 2457.6", 0, 1228.8},
      {"Band 2", "MHz", "2457.6 4915.2", 1228.8, 2457.6},
      {"Band 1", "GHz", "0.001 2.4576", 0, 1.2288},
      {"Band 1", "Bins", "0 4096", 0, 4096},
      {"Band 1", "MHz", "100 500", 100, 500},
      {"Band 1", "MHz", "1000 2000", 1000, 1228.8},
      {"Band 2", "MHz", "3000 3500", 1228.8, 2457.6},
      {"Band 2 Waterfall", "MHz", "2457.6 4915.2", 1228.8, 2457.6},
  };
  std::string text =
      "qev-setup 3\n[run]\ngraphs shown = no\ngraphs running = no\n"
      "sampling rate = 4915.2\n";
  for (size_t i = 0; i < std::size(cases); i++)
    text += graph_text((int)i, cases[i].type, cases[i].units, cases[i].range);
  board.write("qevapp.setup", text);

  current_config.adc_sampling_rate_hz = 2457600000;
  update_derived_rates();
  build_x_axis_scales();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(restore_setup_from(path.c_str()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("kept at 4915.200000 MHz"), std::string::npos) << out;
  ASSERT_EQ(graph_setup_menu->child_count, (int)std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); i++)
  {
    SCOPED_TRACE(std::string(cases[i].type) + " " + cases[i].units + " " + cases[i].range);
    EXPECT_NEAR(entry((int)i)->config.xmin, cases[i].lo, 1e-9);
    EXPECT_NEAR(entry((int)i)->config.xmax, cases[i].hi, 1e-9);
  }
  // Written again at the rate it is now shown at.
  saved_setup again;
  std::string error;
  ASSERT_TRUE(read_saved_setup(write_saved_setup(capture_setup()), &again, &error)) << error;
  EXPECT_DOUBLE_EQ(again.sampling_rate_mhz, 2457.6);

  // The same file at the rate it was kept at, and a file that does not say its rate, keep every
  // range as it was.
  for (const std::string& t :
       {text, replaced_text(text, "qev-setup 3\n", "qev-setup 2\n", "sampling rate = 4915.2\n")})
  {
    board.write("qevapp.setup", t);
    current_config.adc_sampling_rate_hz = t == text ? 4915200000 : 2457600000;
    update_derived_rates();
    build_x_axis_scales();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(restore_setup_from(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("kept at"), std::string::npos);
    EXPECT_DOUBLE_EQ(entry(0)->config.xmax, 2457.6);
    EXPECT_DOUBLE_EQ(entry(6)->config.xmin, 3000);
  }
}

// The "Setup N" entry of a main-menu submenu ("Save Setup", "Recall Setup"), touched.
void touch_slot(const char* submenu, int slot)
{
  for (int i = 0; i < main_menu->child_count; i++)
    if (!strcmp(main_menu->child_at(i)->title, submenu))
    {
      auto* entry = static_cast<menu_action*>(main_menu->child_at(i)->child_at(slot - 1));
      entry->action(entry, 1, entry->argument);
      return;
    }
  FAIL() << "no " << submenu;
}

// Until the writer has answered a save (a beep), at most 10 s.
bool answer_within(widget_test_display& screen, int beeps)
{
  for (int i = 0; i < 1000 && screen.beeps() == beeps; i++)
  {
    usleep(10000);
    answer_saved_setups();
  }
  return screen.beeps() > beeps;
}

// A card whose every flush takes half a second.
std::atomic<int> slow_syncs_running{0};
constexpr int SLOW_SYNC_US = 500000;
int slow_sync(int fd)
{
  slow_syncs_running++;
  usleep(SLOW_SYNC_US);
  slow_syncs_running--;
  return fsync(fd);
}

// "Save Setup" answers once the file is written: the accepted beep and its line when it is, the
// rejected beep, the line and a dialog when the folder takes no file (as root too: /proc).
TEST_F(setup_restore_fixture, save_setup_answers_after_the_write)
{
  board.write("qevapp.setup", GOOD);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(restore_setup_from(path.c_str()));
  start_setup_writer();
  setup_file_sync = slow_sync;
  touch_slot("Save Setup", 1);
  usleep(100000);
  answer_saved_setups();
  EXPECT_EQ(screen.beeps(), 0);  // still on its way
  ASSERT_TRUE(answer_within(screen, 0));
  setup_file_sync = fsync;
  EXPECT_EQ(screen.accepted_beeps, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Setup saved as \"Setup 1\".\n"), std::string::npos) << out;
  saved_setup kept;
  std::string error;
  ASSERT_TRUE(read_saved_setup(read_file(board.path + "/saved-setup-1.setup"), &kept, &error));
  EXPECT_EQ(kept.graphs.size(), 2u);

  setenv("QEV_BOARD_DIR", "/proc", 1);
  testing::internal::CaptureStdout();
  touch_slot("Save Setup", 2);
  ASSERT_TRUE(answer_within(screen, 1));
  setenv("QEV_BOARD_DIR", board.path.c_str(), 1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen.rejected_beeps, 1);
  EXPECT_EQ(screen.accepted_beeps, 1);
  EXPECT_NE(out.find("Setup 2 could not be saved: cannot create a temporary file"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Setup saved as \"Setup 2\""), std::string::npos) << out;
  are_you_sure* dialog = nullptr;
  for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
    if (auto* d = dynamic_cast<are_you_sure*>(e->item))
      dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(dialog->message).rfind("Setup 2 could not be saved: cannot create", 0), 0u)
      << dialog->message;
}

// A recall while a save is still being flushed to a slow card: the recall waits for no disk (the
// main loop's pass stays short) and puts the setup just saved in force.
TEST_F(setup_restore_fixture, recall_during_a_slow_flush_waits_for_no_disk)
{
  board.write("qevapp.setup", GOOD);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(restore_setup_from(path.c_str()));
  start_setup_writer();
  setup_file_sync = slow_sync;
  touch_slot("Save Setup", 3);
  while (slow_syncs_running == 0)
    usleep(1000);
  board.write("qevapp.setup", std::string(GOOD) + WATERFALL);
  // Another setup in force meanwhile: the recall brings back the one saved.
  ASSERT_TRUE(restore_setup_from(path.c_str()));
  ASSERT_EQ(graph_setup_menu->child_count, 4);
  const auto start = std::chrono::steady_clock::now();
  touch_slot("Recall Setup", 3);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(slow_syncs_running, 0);  // the flush goes on meanwhile
  // Well short of the flush it would have waited for; a recall on a loaded host may take more
  // than a few milliseconds.
  EXPECT_LT(took, std::chrono::microseconds(SLOW_SYNC_US / 2));
  EXPECT_EQ(graph_setup_menu->child_count, 3);
  EXPECT_EQ(screen.accepted_beeps, 1);
  answer_within(screen, 1);
  setup_file_sync = fsync;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Setup 3 recalled: 2 graph(s).\n"), std::string::npos) << out;
}

// Every damaged or foreign file: defaults, one line naming the fault, the file kept aside as it
// was.
TEST_F(setup_restore_fixture, damaged_or_foreign_files_give_defaults_a_message_and_are_set_aside)
{
  std::string good = GOOD;
  // Changes the first occurrence only. If the phrase is missing, find returns npos and replace
  // throws std::out_of_range, so a case that no longer matches GOOD fails loudly instead of
  // testing an undamaged file.
  auto replaced_in = [](std::string t, const std::string& from, const std::string& to) {
    return t.replace(t.find(from), from.size(), to);
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    return replaced_in(good, from, to);
  };
  struct
  {
    // A std::string and not a C string, because the first case holds two zero bytes and passes its
    // length of 10 explicitly.
    std::string text;
    const char* reason;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "not a text file"},
      {"{\"graphs\": [1, 2]}\n", "not a Qev setup"},
      {"qev-setup 7\n[run]\n", "newer than this program"},
      {good.substr(0, good.size() - 20), "cut short"},
      {replaced("type = Band 1\n", "type = Band 3\n"), "unknown graph type \"Band 3\""},
      {replaced("type = Band 1\n", "type = Impulse Response\n"), "no \"Impulse Response\" graphs"},
      {replaced("ADC C, ADC A", "ADC C, ADC E"), "no source \"ADC E\""},
      {replaced("ADC C, ADC A", "ADC A, ADC B, ADC C, ADC D, ADC A"), "more sources"},
      {replaced("ADC C, ADC A", "ADC C, ADC C"), "given twice"},
      {replaced("sources = ADC B", "sources = ADC B, ADC C"), "more sources"},
      {replaced("from = ADC A\n", ""), "no \"from\" source"},
      {replaced("readout = Peak", "readout = Peak\nfrom = ADC B"), "\"from\" on a graph"},
      {replaced("x units = MHz", "x units = Furlongs"), "unknown x units \"Furlongs\""},
      {replaced("y units = Degrees", "y units = dBFS"), "unknown y units \"dBFS\""},
      {replaced("averaging = None", "averaging = Infinite Peak Hold"), "unknown averaging"},
      {replaced("readout = Peak", "readout = Loud"), "unknown readout"},
      {replaced("source = ADC C", "source = ADC H"), "the trigger has no source \"ADC H\""},
      {replaced("level = 1000", "level = 99999"), "out of range"},
      {replaced("x range = 1000 1500", "x range = 1500 1000"), "reversed"},
      {good + "[adc]\nname = ADC A\nnyquist zone = 2\ndither = Enabled\ncal mode = Auto\n"
              "cal freeze = Operating\n",
       "no ADC \"ADC A\""},
      {good + "[marker]\nat = 1200\n", "unknown section [marker]"},
      {replaced("curve 2, x 1200.25", "curve 3, x 1200.25"), "marker 1 on a curve the graph lacks"},
      {replaced("curve 2, x 1.5", "curve 3, x 1.5"), "marker 2 on a curve the graph lacks"},
      // A waterfall shows one source, without peak holds or a readout.
      {good + replaced_in(WATERFALL, "sources = ADC B", "sources = ADC B, ADC C"), "more sources"},
      {good + replaced_in(WATERFALL, "averaging = None", "averaging = Infinite Peak Hold"),
       "unknown averaging"},
      {good + replaced_in(WATERFALL, "averaging = None", "averaging = None\nreadout = Peak"),
       "a readout on a graph without one"},
  };
  // The cases share one fixture, so a refusal that left anything behind would also disturb the
  // cases after it.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.reason);
    board.write("qevapp.setup", c.text);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(restore_setup_from(path.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cannot be used"), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    // One newline in all the output means the whole message fits on one line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // Restoring is all or nothing: in the cases where only the second or third graph is faulty,
    // the valid first graph and trigger must not be applied either.
    EXPECT_EQ(graph_setup_menu->child_count, 1);
    EXPECT_EQ(trigger_source, -1);
    EXPECT_EQ(trigger_level, 0);
    std::vector<std::string> left = files();
    // The original name must be gone, leaving only the renamed file. An assertion, since the lines
    // below index left[0].
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("qevapp.setup.bad-", 0), 0u);
    EXPECT_NE(out.find(left[0]), std::string::npos);
    EXPECT_EQ(read_file(board.path + "/" + left[0]), c.text);
    // Removed so that the next case again finds exactly one file.
    unlink((board.path + "/" + left[0]).c_str());
  }
}

}  // namespace
