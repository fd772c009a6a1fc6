#include "app/main_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "app/corner_areas.h"
#include "toolkit/widgets/are_you_sure.h"
#include "app/start_screen.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "graph/graph.h"
#include "documents/document_window.h"
#include "menus/menu_graph_select.h"
#include "tests/app/temp_dir.h"
#include "tests/data/fake_fft_engine.h"
#include "tests/toolkit/widgets/widget_test_display.h"

#include <memory>

// The start screen's logo is drawn through fontconfig, whose caches live as long as the process.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\nleak:libpango\n";
}

namespace {

menu* entry_named(menu* m, const char* title)
{
  for (int i = 0; i < m->child_count; i++)
    if (!strcmp(m->child_at(i)->title, title))
      return m->child_at(i);
  return nullptr;
}

// The screen as start-up leaves it on a full-size display: the corner areas
// and the start screen in pane 0, the main menu in pane 1 and shown.
class main_menu_fixture : public ::testing::Test
{
 protected:
  temp_dir board;  // the start screen reads the design identity from the virtual board
  widget_test_display screen{1920, 1080};
  // No converter was found on this board, so the ADC and DAC menus stay empty.
  bool no_converters = (adc_count = 0, dac_count = 0, true);
  // The file's one configuration, current, for the Configuration entry.
  app_config_set configs;
  bool one_config =
      (configs.count = 1, the_app_config_set = &configs, current_config_index = 0, true);
  menu* root = build_main_menu();

  std::unique_ptr<fake_fft_engine> engine;  // the result layout spectrum curves read

  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", board.path.c_str(), 1);
    // An RFSoC4x2 at 4915.2 MS/s with 4096 FFT points, every converter in zone 1.
    board_is_rfsoc4x2 = true;
    board_is_zcu111 = false;
    current_config = app_config{};
    current_config.fft_output_size = 4096;
    current_config.adc_sampling_rate_hz = 4915200000;
    update_derived_rates();
    build_hardware_data_sources();
    build_x_axis_scales();
    build_y_axis_scales();
    for (auto& adc : adc_inventory)
      adc.nyquist_zone = 1;
    for (auto& dac : dac_inventory)
      dac.nyquist_zone = 1;
    engine = std::make_unique<fake_fft_engine>(4096);
    menu_hotspot = new hotspot<display>(&screen, menu_hotspot_handler, &screen, true);
    run_hotspot = new hotspot<display>(&screen, run_hotspot_handler, nullptr, true);
    menu_hotspot->set_geometry(0, 0, 140, 140);
    run_hotspot->set_geometry(0, 940, 140, 140);
    screen.add_to_pane(run_hotspot, 0);
    screen.add_to_pane(menu_hotspot, 0);
    show_start_screen(&screen);
    screen.add_to_pane(root, 1);
    screen.select_pane(1, false);
    screen.frame();
  }
  void TearDown() override
  {
    // The graph entries let go of the display while it is whole.
    delete root;
    drawing_mode = false;
    graphs_running = false;
  }

  bool press_tab(menu* parent, menu* entry)
  {
    int ox = 0, oy = 0;
    for (window* w = parent; w; w = w->parent)
    {
      ox += w->x_offset;
      oy += w->y_offset;
    }
    return screen.tap(ox + entry->tab.x_offset + 5,
                      oy + entry->tab.y_offset + entry->tab.height / 2);
  }

  // Taps source i of the open graph entry, as a user choosing what to graph.
  void choose_source(menu_graph_select* g, int i)
  {
    screen.frame();
    multiselect* l = g->sources_list;
    point o = l->absolute_origin();
    screen.tap(o.x + l->margin + 5,
               o.y + l->margin + l->title_height + l->item_pitch * i + l->item_pitch / 2);
    screen.frame();
  }
  menu_graph_select* new_graph()
  {
    screen.frame();
    press_tab(graph_setup_menu, graph_setup_menu->child_at(0));
    return static_cast<menu_graph_select*>(
        graph_setup_menu->child_at(graph_setup_menu->child_count - 1));
  }
  std::vector<graph*> graphs_shown()
  {
    std::vector<graph*> out;
    for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
      if (auto* g = dynamic_cast<graph*>(e->item))
        out.push_back(g);
    return out;
  }
};

TEST_F(main_menu_fixture, starts_with_graph_setup_open)
{
  EXPECT_STREQ(root->title, "Main menu");
  ASSERT_GE(root->child_count, 2);
  EXPECT_STREQ(root->child_at(0)->title, "Go to Graphs");
  EXPECT_FALSE(root->child_at(0)->selectable);
  EXPECT_EQ(root->child_at(1), graph_setup_menu);
  EXPECT_EQ(root->selected, 1);
  ASSERT_EQ(graph_setup_menu->child_count, 1);
  EXPECT_STREQ(graph_setup_menu->child_at(0)->title, "New Graph");
  EXPECT_EQ(graph_setup_menu->selected, -1);
}

TEST_F(main_menu_fixture, new_graph_adds_numbered_entries_up_to_twelve)
{
  menu* new_graph = graph_setup_menu->child_at(0);
  for (int n = 0; n < MAX_GRAPHS; n++)
  {
    screen.frame();
    ASSERT_TRUE(press_tab(graph_setup_menu, new_graph));
    ASSERT_EQ(graph_setup_menu->child_count, n + 2);
    std::string name = "Graph " + std::to_string(n);
    EXPECT_STREQ(graph_setup_menu->child_at(n + 1)->title, name.c_str());
    EXPECT_EQ(graph_setup_menu->selected, n + 1);
    // A graph is left only with a source chosen.
    choose_source(static_cast<menu_graph_select*>(graph_setup_menu->child_at(n + 1)), n % 4);
  }
  EXPECT_EQ(screen.touch_beeps, 2 * MAX_GRAPHS);
  EXPECT_EQ(screen.rejected_beeps, 0);
  screen.frame();
  EXPECT_TRUE(press_tab(graph_setup_menu, new_graph));
  EXPECT_EQ(graph_setup_menu->child_count, MAX_GRAPHS + 1);
  EXPECT_EQ(screen.rejected_beeps, 1);

  // Earlier graphs can still be opened by their tabs.
  screen.frame();
  EXPECT_TRUE(press_tab(graph_setup_menu, entry_named(graph_setup_menu, "Graph 3")));
  EXPECT_EQ(graph_setup_menu->selected, 4);
}

// Every child knows its parent and the count matches the list, all the way down.
bool tree_is_sound(multiwindow* m)
{
  int n = 0;
  for (ListElement<window>* e = m->children->head; e; e = e->next_element(), n++)
  {
    if (e->item->parent != m)
      return false;
    if (multiwindow* inner = dynamic_cast<multiwindow*>(e->item))
      if (!tree_is_sound(inner))
        return false;
  }
  return n == m->child_count;
}

TEST_F(main_menu_fixture, hostile_input_leaves_the_tree_sound)
{
  unsigned seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245 + 12345;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  const int types[] = {EVENT_PRESS, EVENT_DRAG,     EVENT_RELEASE, EVENT_HOLD,
                       EVENT_WHEEL, EVENT_KEY_DOWN, EVENT_MOTION};
  for (int i = 0; i < 5000; i++)
  {
    int x, y;
    switch (next(4))
    {
      case 0:  // anywhere, far off the screen included
        x = next(400000) - 200000;
        y = next(400000) - 200000;
        break;
      case 1:  // on the tab column
        x = next(400);
        y = next(1080);
        break;
      default:
        x = next(1920);
        y = next(1080);
    }
    screen.send(types[next(7)], x, y);
    if (i % 50 == 0)
      screen.frame();
    if (i % 97 == 0)
      screen.select_pane(next(3), false);
  }
  screen.frame();
  for (int pane = 0; pane < 3; pane++)
  {
    screen.select_pane(pane, false);
    EXPECT_TRUE(tree_is_sound(&screen)) << "pane " << pane;
  }
  EXPECT_LE(graph_setup_menu->child_count, MAX_GRAPHS + 1);
}

// Without a graph it says what to do, over the start screen, until its OK.
TEST_F(main_menu_fixture, go_to_graphs_without_graphs_shows_the_start_screen)
{
  ASSERT_TRUE(press_tab(root, root->child_at(0)));
  EXPECT_EQ(screen.current_pane, 0);
  EXPECT_TRUE(graphs_running);
  screen.frame();
  // Corner areas, a fresh start screen and the dialog, nothing else.
  EXPECT_EQ(screen.child_count, 4);
  are_you_sure* d = nullptr;
  for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
    if (auto* a = dynamic_cast<are_you_sure*>(e->item))
      d = a;
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->message, NO_GRAPH_MESSAGE);
  point o = d->buttons[1]->absolute_origin();
  screen.tap(o.x + d->buttons[1]->width / 2, o.y + d->buttons[1]->height / 2);
  screen.frame();
  EXPECT_EQ(screen.child_count, 3);
  // The top-left corner brings the menu back with one touch beep.
  int beeps = screen.touch_beeps;
  EXPECT_TRUE(screen.press(20, 20));
  EXPECT_EQ(screen.current_pane, 1);
  EXPECT_EQ(screen.touch_beeps, beeps + 1);
}

// Each entry becomes a graph window in pane 0, in menu order, with its configuration's view.
TEST_F(main_menu_fixture, go_to_graphs_shows_one_window_per_graph)
{
  menu_graph_select* band1 = new_graph();
  choose_source(band1, 0);
  choose_source(band1, 1);
  menu_graph_select* band2 = new_graph();
  screen.frame();
  point o = band2->type_list->absolute_origin();
  screen.tap(o.x + band2->type_list->margin + 5,
             o.y + band2->type_list->margin + band2->type_list->title_height +
                 band2->type_list->item_pitch * 5 + band2->type_list->item_pitch / 2);
  ASSERT_EQ(band2->config.type, GRAPH_BAND2);
  choose_source(band2, 2);
  graphs_running = false;
  ASSERT_TRUE(press_tab(root, root->child_at(0)));
  EXPECT_TRUE(graphs_running);
  EXPECT_EQ(screen.current_pane, 0);
  screen.frame();
  std::vector<graph*> shown = graphs_shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->num_curves, 2);
  EXPECT_EQ(shown[1]->num_curves, 1);
  EXPECT_STREQ(shown[0]->title, band1->config.title);
  EXPECT_EQ(shown[0]->warning_text[0], 0);
  EXPECT_NEAR(shown[1]->view_xmin, 2460, 1e-9);  // band 2 starts at 2457.6 MHz, shown from 2460
  EXPECT_EQ(shown[0]->xmin_store, &band1->config.xmin);
  // The corner areas stay; the start screen went.
  EXPECT_EQ(screen.child_count, 4);

  // Going again replaces the windows.
  screen.select_pane(1, false);
  screen.frame();
  ASSERT_TRUE(press_tab(root, root->child_at(0)));
  screen.frame();
  EXPECT_EQ(graphs_shown().size(), 2u);
  EXPECT_EQ(screen.child_count, 4);
}

struct zone_case
{
  int32_t type;
  int adc_zone;        // of every ADC
  int reference_zone;  // of ADC A, the reference
  const char* warning;
};

class nyquist_zone : public main_menu_fixture, public testing::WithParamInterface<zone_case>
{};

// A source whose converter shows the other Nyquist zone replaces the curves by a warning,
// naming the first such source in its colour (the reference first).
TEST_P(nyquist_zone, warns_of_the_first_source_in_the_other_zone)
{
  const zone_case& c = GetParam();
  for (auto& adc : adc_inventory)
    adc.nyquist_zone = c.adc_zone;
  adc_inventory[adc_sw_to_hw(0)].nyquist_zone = c.reference_zone;
  menu_graph_select* g = new_graph();
  graph_config cfg = make_graph_config(c.type);
  g->build_widgets(cfg);
  screen.frame();
  choose_source(g, 1);
  if (g->sources_list->max_selected != -1 && !is_time_type(c.type))
    choose_source(g, 2);
  ASSERT_TRUE(press_tab(root, root->child_at(0)));
  std::vector<graph*> shown = graphs_shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(std::string(shown[0]->warning_text), std::string(c.warning)) << c.type;
}

INSTANTIATE_TEST_SUITE_P(
    main_menu, nyquist_zone,
    testing::Values(
        zone_case{GRAPH_BAND1, 1, 1, ""}, zone_case{GRAPH_TIME, 2, 2, ""},
        zone_case{GRAPH_BAND2, 2, 2, ""},
        zone_case{GRAPH_BAND1, 2, 2,
                  " \x0a"
                  "ADC B\x17 Nyquist Zone 2 doesn't match graph Nyquist Zone 1 \"Band 1\""},
        zone_case{GRAPH_BAND2, 1, 1,
                  " \x0a"
                  "ADC B\x17 Nyquist Zone 1 doesn't match graph Nyquist Zone 2 \"Band 2\""},
        zone_case{GRAPH_BAND1_XFER_MAG, 1, 2,
                  " \x16"
                  "ADC A\x17 Nyquist Zone 2 doesn't match graph Nyquist Zone 1 \"Band 1\""},
        zone_case{GRAPH_BAND2_XFER_GROUP_DELAY, 2, 1,
                  " \x16"
                  "ADC A\x17 Nyquist Zone 1 doesn't match graph Nyquist Zone 2 \"Band 2\""},
        zone_case{GRAPH_BAND2_XFER_PHASE, 1, 2,
                  " \x0a"
                  "ADC B\x17 Nyquist Zone 1 doesn't match graph Nyquist Zone 2 \"Band 2\""}));

// The bottom-left corner: a tap stops or starts updating; held to the 10th repeat it stops
// updating and turns the screen into a sketch pad, to the 20th it keeps updating; a press in
// the corner ends drawing.
// On the graph screen the run corner shows whether the curves run or are frozen; not on the
// start screen.
TEST_F(main_menu_fixture, the_graph_screen_shows_whether_the_curves_run)
{
  screen.select_pane(0, false);
  screen.remove(run_hotspot);
  screen.remove(menu_hotspot);
  delete run_hotspot;
  delete menu_hotspot;
  run_hotspot = make_corner_area(&screen, false);
  menu_hotspot = make_corner_area(&screen, true);
  run_hotspot->set_geometry(0, 940, 140, 140);
  menu_hotspot->set_geometry(0, 0, 140, 140);
  screen.add_to_pane(run_hotspot, 0);
  screen.add_to_pane(menu_hotspot, 0);
  // Pixels of the badges' colours in the bottom-left corner.
  auto in_corner = [&](color c) {
    int n = 0;
    for (int y = 900; y < 1080; y++)
      for (int x = 0; x < 300; x++)
        n += screen.pixel(x, y) == c;
    return n;
  };
  const color run = 0x07E0, frozen = 0xFD20, rf = 0xFB2C;
  screen.select_pane(0, false);
  screen.frame();
  EXPECT_EQ(in_corner(run), 0);

  screen.select_pane(1, false);
  menu_graph_select* g = new_graph();
  g->build_widgets(make_graph_config(GRAPH_BAND1));
  screen.frame();
  choose_source(g, 1);
  ASSERT_TRUE(press_tab(root, root->child_at(0)));
  graphs_running = true;
  screen.frame();
  EXPECT_GT(in_corner(run), 10);
  EXPECT_EQ(in_corner(frozen), 0);
  EXPECT_EQ(in_corner(rf), 0);
  graphs_running = false;
  screen.frame();
  EXPECT_GT(in_corner(frozen), 10);
  EXPECT_EQ(in_corner(run), 0);
  // No DAC menu on this board, so no output on: no RF badge (the browser tests see one).
  EXPECT_EQ(in_corner(rf), 0);
  graphs_running = true;
}

TEST_F(main_menu_fixture, run_corner_taps_and_holds)
{
  screen.select_pane(0, false);
  screen.frame();
  graphs_running = true;
  int beeps = screen.touch_beeps;
  for (bool expected : {false, true})
  {
    screen.tap(20, 1000);
    EXPECT_EQ(graphs_running, expected);
  }
  EXPECT_EQ(screen.touch_beeps, beeps + 2);
  EXPECT_EQ(screen.capture_list.head, nullptr);

  struct hold_case
  {
    int repeat;
    bool running;
  } holds[] = {{10, false}, {20, true}};
  for (const hold_case& h : holds)
  {
    drawing_mode = false;
    screen.press(20, 1000);
    int accepted = screen.accepted_beeps;
    screen.send(EVENT_HOLD, 20, 1000);  // repeat 0 of the helper: nothing
    event e{};
    e.type = EVENT_HOLD;
    e.position[0] = {20, 1000};
    e.value = h.repeat;
    screen.handle_event(&e);
    EXPECT_TRUE(drawing_mode) << h.repeat;
    EXPECT_EQ(graphs_running, h.running) << h.repeat;
    EXPECT_EQ(screen.accepted_beeps, accepted + 1) << h.repeat;
    // The strokes go anywhere on the screen while the corner holds the capture.
    screen.release(20, 1000);
    EXPECT_TRUE(screen.press(900, 500));
    EXPECT_TRUE(screen.drag(950, 520));
    EXPECT_EQ(last_point.x, 950);
    EXPECT_TRUE(screen.release(950, 520));
    EXPECT_NE(screen.capture_list.head, nullptr);
    // A browser's press at the ends of the 32-bit range is a stroke far off, not the corner.
    for (int far : {INT32_MIN, INT32_MAX})
    {
      screen.press(far, far);
      EXPECT_TRUE(drawing_mode) << far;
      screen.release(far, far);
    }
    // A press in the corner resumes updating and ends drawing; the next release lets go.
    screen.press(30, 1010);
    EXPECT_FALSE(drawing_mode);
    EXPECT_TRUE(graphs_running);
    screen.release(30, 1010);
    EXPECT_EQ(screen.capture_list.head, nullptr);
  }
}

TEST(document_menu, folders_become_entries_and_sub_menus)
{
  temp_dir top;
  std::string docs = top.path + "/Documents";
  mkdir(docs.c_str(), 0755);
  mkdir((docs + "/Manual").c_str(), 0755);
  top.write("Documents/Manual/Manual_001.svg", "<svg/>");
  mkdir((docs + "/Notes").c_str(), 0755);
  top.write("Documents/Notes/Notes_002.svg", "<svg/>");  // no first page
  mkdir((docs + "/.cache").c_str(), 0755);
  top.write("Documents/.cache/.cache_001.svg", "<svg/>");

  menu parent("Main menu", 0);
  add_document_menu(&parent, top.path.c_str(), "Documents");
  ASSERT_EQ(parent.child_count, 1);
  menu* documents = parent.child_at(0);
  EXPECT_STREQ(documents->title, "Documents");
  EXPECT_TRUE(documents->selectable);
  ASSERT_EQ(documents->child_count, 1);
  EXPECT_STREQ(documents->child_at(0)->title, "Manual");
  EXPECT_FALSE(documents->child_at(0)->selectable);
}

TEST(document_menu, folder_without_first_page_or_folders_adds_nothing)
{
  temp_dir top;
  mkdir((top.path + "/Documents").c_str(), 0755);
  top.write("Documents/readme.txt", "x");
  menu parent("Main menu", 0);
  add_document_menu(&parent, top.path.c_str(), "Documents");
  add_document_menu(&parent, top.path.c_str(), "Missing");
  EXPECT_EQ(parent.child_count, 0);
}

TEST(document_menu, a_folder_can_be_document_and_sub_menu)
{
  temp_dir top;
  mkdir((top.path + "/Guide").c_str(), 0755);
  top.write("Guide/Guide_001.svg", "<svg/>");
  mkdir((top.path + "/Guide/Part").c_str(), 0755);
  top.write("Guide/Part/Part_001.svg", "<svg/>");
  menu parent("Main menu", 0);
  add_document_menu(&parent, top.path.c_str(), "Guide");
  ASSERT_EQ(parent.child_count, 2);
  EXPECT_FALSE(parent.child_at(0)->selectable);
  EXPECT_STREQ(parent.child_at(1)->title, "Guide");
  ASSERT_EQ(parent.child_at(1)->child_count, 1);
  EXPECT_STREQ(parent.child_at(1)->child_at(0)->title, "Part");
}

// Folders nested until a path no longer fits the 399 characters of a document
// path: the walk stops there instead of reading a cut path.
TEST(document_menu, paths_too_long_to_hold_end_the_walk)
{
  temp_dir top;
  std::string dir = top.path;
  int depth = 0;
  while (dir.size() + 51 < 398)
  {
    dir += "/" + std::string(50, 'd');
    mkdir(dir.c_str(), 0755);
    depth++;
  }
  dir += "/" + std::string(398 - dir.size() - 1, 'e');
  mkdir(dir.c_str(), 0755);
  depth++;
  mkdir((dir + "/x").c_str(), 0755);
  top.write(dir.substr(top.path.size() + 1) + "/x/x_001.svg", "<svg/>");

  menu parent("Main menu", 0);
  add_document_menu(&parent, top.path.c_str(), std::string(50, 'd').c_str());
  menu* m = &parent;
  for (int level = 0; level < depth; level++)
  {
    ASSERT_EQ(m->child_count, 1) << "level " << level;
    m = m->child_at(0);
  }
  EXPECT_EQ(m->child_count, 0);
}

}  // namespace

TEST(document_menu, an_entry_opens_its_document_in_the_third_pane_and_the_corner_closes_it)
{
  temp_dir top;
  mkdir((top.path + "/Documents").c_str(), 0755);
  mkdir((top.path + "/Documents/Manual").c_str(), 0755);
  top.write("Documents/Manual/Manual_001.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"9\"/>");
  widget_test_display screen{1920, 1080};
  menu* root = new menu("Main menu", 0);
  add_document_menu(root, top.path.c_str(), "Documents");
  screen.add_to_pane(root, 1);
  screen.select_pane(1, false);
  screen.frame();
  menu* entry = root->child_at(0)->child_at(0);
  ASSERT_STREQ(entry->title, "Manual");

  for (int open = 0; open < 2; open++)
  {
    entry->on_select();
    screen.frame();
    ASSERT_EQ(screen.current_pane, 2);
    ASSERT_EQ(screen.child_count, 1) << "a second opening replaces the first";
    auto* viewer = dynamic_cast<document_window*>(screen.children->head->item);
    ASSERT_NE(viewer, nullptr);
    EXPECT_STREQ(viewer->document_path, (top.path + "/Documents/Manual").c_str());
    EXPECT_EQ(viewer->page_count, 1);
    ASSERT_EQ(viewer->child_count, 1);
    window* corner = viewer->children->head->item;
    EXPECT_FALSE(corner->in_layout);
    EXPECT_EQ(corner->width, 140);
  }
  int beeps = screen.touch_beeps;
  screen.press(20, 20);
  EXPECT_EQ(screen.current_pane, 1);
  EXPECT_EQ(screen.touch_beeps, beeps + 1);
  screen.select_pane(2, false);
  EXPECT_EQ(screen.child_count, 0);
}
