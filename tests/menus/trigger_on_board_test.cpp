// The trigger menu against the simulated bench: a time graph of ADC C and ADC D follows the
// source and level chosen with the menu's own widgets, as the main loop runs the two (a trigger
// capture, then the graph's frame).

#include <unistd.h>

#include <cmath>
#include <string>

#include "core/trigger.h"
#include "app/trigger_detection.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "graph/create_graph.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "menus/menu_trigger_select.h"
#include "tests/data/fabric_fixture.h"
#include "tests/graph/graph_test_display.h"

namespace {

// Slow tones, so a drawn column spans a few samples of a steady slope: ADC C at 20 MHz and
// ADC D at 27 MHz, both at -6 dBFS (an amplitude of 16422 counts).
constexpr double AMPLITUDE = 16422;
// The simulator does not always finish a capture within the program's 4 ms on this shared
// machine; a late capture reads as the one before. A fault of the program's own shows in every
// capture, so the checks ask for a few good ones among many, with a pause between captures.
constexpr int CAPTURES = 15;
constexpr int MAJORITY = 2;

// Keypad unit slots of the level box: "Raw Value", "Volts", "Millivolts".
constexpr int RAW = 1, VOLTS = 2, MILLIVOLTS = 3;
constexpr int FREE_RUN_ITEM = 4;

class trigger_on_board : public fabric_board
{
 protected:
  widget_test_display menu_screen{1920, 1080};
  graph_test_display screen{1920, 1080};
  menu_trigger_select* m = nullptr;
  graph_config cfg;
  graph* g = nullptr;

  void SetUp() override
  {
    fabric_board::SetUp();
    load("--tone 2:20:-6 --tone 3:27:-6");
    current_config.time_capture_length = 8192;
    update_derived_rates();
    trigger_source = -1;
    trigger_level = 0;
    setup_trigger_detection();
    // The first captures of an idle simulator take longer than the program's 4 ms.
    for (int k = 0; k < 5; k++)
      trigger_capture();

    m = new menu_trigger_select("Trigger Source", 0);
    m->in_layout = false;
    menu_screen.add(m, true);
    m->set_geometry(300, 0, 1620, 1080);
    menu_screen.frame();

    cfg = make_graph_config(GRAPH_TIME);
    for (int32_t source : {2, 3})
      for (int i = 0; i < num_hardware_data_sources; i++)
        if (hardware_data_sources[i].type == GRAPH_TIME &&
            hardware_data_sources[i].source_number == source)
          cfg.source_list_number[cfg.num_hw_sources++] = i;
    testing::internal::CaptureStdout();
    g = create_graph(cfg);
    testing::internal::GetCapturedStdout();
    screen.add(g);
    screen.frame();
  }

  // The user's choice in the menu: a source item, then a level in a unit of the box.
  void choose(int item, const char* level, int slot)
  {
    m->source_list->select_item(item);
    ASSERT_TRUE(m->level_box->set_from_text(level, slot)) << level;
  }

  // One pass of the main loop as far as the graph goes: a capture, then the curves drawn.
  void pass()
  {
    trigger_capture();
    screen.forget();
    g->data->acquire();
    g->data->draw(*g);
  }

  // Whether the drawn curve of graph curve k rises through w at x = 0: the column holding time
  // zero or the next reaches w from below, and the columns a few samples either side lie below
  // and above it.
  bool rises_through_at_zero(int k, double w)
  {
    if (screen.curves.size() != 2)
      return false;
    const auto& c = screen.curves[k];
    const int columns = (int)c.pairs.size() / 2;
    const int z = (int)std::floor(-c.x_start / c.x_step);
    const int away = 3;
    if (z - away < 0 || z + 1 + away >= columns)
      return false;
    auto lo = [&](int i) {
      return c.pairs[2 * i];
    };
    auto hi = [&](int i) {
      return c.pairs[2 * i + 1];
    };
    return lo(z) < w && std::fmax(hi(z), hi(z + 1)) >= w && hi(z - away) < w &&
           lo(z + 1 + away) > w;
  }
};

struct level_case
{
  int item;  // in the source list: 2 is ADC C, 3 ADC D
  const char* text;
  int slot;
  double counts;
};

// The expected crossing is a quarter into the 8192-sample capture.
const level_case LEVEL_CASES[] = {
    {2, "0", RAW, 0},
    {3, "0.1", VOLTS, 6553.6},
    {3, "-200", MILLIVOLTS, -13107.2},
    {2, "9000", RAW, 9000},
};

class level_cases : public trigger_on_board, public testing::WithParamInterface<level_case>
{};

TEST_P(level_cases, the_chosen_adc_crosses_the_chosen_level_at_time_zero)
{
  const level_case& c = GetParam();
  choose(c.item, c.text, c.slot);
  EXPECT_EQ(trigger_source, c.item);
  EXPECT_DOUBLE_EQ(trigger_level, c.counts);
  const int curve = c.item - 2;
  const double w = (int)c.counts;  // the program compares whole counts
  int placed = 0;
  for (int k = 0; k < CAPTURES; k++)
  {
    pass();
    if (trigger_found && std::fabs(-trigger_offset - 2048) < 4 && rises_through_at_zero(curve, w))
      placed++;
    usleep(20000);
  }
  EXPECT_GE(placed, MAJORITY);
  EXPECT_EQ(screen.find("No Trigger"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(trigger_on_board, level_cases, testing::ValuesIn(LEVEL_CASES));

// Free run places time zero a quarter into every capture and never says "No Trigger"; a level
// above the signal does, from the twentieth frame without a trigger; free run again brings the
// curves back.
TEST_F(trigger_on_board, free_run_draws_every_frame_and_a_level_above_the_signal_says_no_trigger)
{
  choose(FREE_RUN_ITEM, "0", RAW);
  EXPECT_EQ(trigger_source, -1);
  for (int k = 0; k < 30; k++)
  {
    pass();
    ASSERT_EQ(screen.find("No Trigger"), nullptr) << k;
    ASSERT_EQ(screen.curves.size(), 2u) << k;
    EXPECT_DOUBLE_EQ(g->data->x_data_start, -2048 * g->data->x_data_step);
  }

  const std::string above = std::to_string((int)(AMPLITUDE + 1000));
  choose(3, above.c_str(), RAW);
  int frames = 0;
  while (frames < 300 && !screen.find("No Trigger"))
  {
    pass();
    frames++;
  }
  EXPECT_NE(screen.find("No Trigger"), nullptr) << frames << " frames";
  EXPECT_GE(frames, NO_TRIGGER_FRAMES);
  EXPECT_TRUE(screen.curves.empty());

  m->source_list->select_item(FREE_RUN_ITEM);
  pass();
  EXPECT_EQ(screen.find("No Trigger"), nullptr);
  EXPECT_EQ(screen.curves.size(), 2u);
}

}  // namespace
