// A graph's entry in "Graph Setup": its lists, what touching them does to the
// configuration and title, the protection against leaving a graph without
// sources, and its deletion. Touched as a user would on a full-size display.

#include "menus/menu_graph_select.h"
#include "menus/converter_menu_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/converter_numbering.h"
#include "data/graph_types.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "tests/data/board_fixture.h"
#include "tests/toolkit/widgets/widget_test_display.h"
#include "toolkit/widgets/are_you_sure.h"

namespace {

void no_action(menu_action*, int, void*) {}

class graph_setup : public data_board
{
 protected:
  widget_test_display screen{1920, 1080};
  menu* root = new menu("Main menu", 0);
  menu* other = new menu("Other", 0);
  menu* setup = new menu("Graph Setup", 0);

  void SetUp() override { build(false); }

  void build(bool loopback)
  {
    data_board::SetUp();
    current_config.dac_loopback = loopback;
    build_hardware_data_sources();
    build_x_axis_scales();
    build_y_axis_scales();
    other->add_item(new menu_action("Something", no_action, nullptr));
    setup->add_item(new menu_action("New Graph", no_action, nullptr));
    root->add_item(setup);
    root->add_item(other);
    screen.add_to_pane(root, 1);
    screen.select_pane(1, false);
    screen.frame();
  }

  menu_graph_select* add_graph(int32_t type = GRAPH_BAND1)
  {
    char name[20];
    snprintf(name, sizeof name, "Graph %d", setup->child_count - 1);
    auto* m = new menu_graph_select(&screen, name, make_graph_config(type), 0);
    setup->add_item(m);
    setup->select(setup->child_count - 1);
    screen.frame();
    return m;
  }

  point origin(window* w)
  {
    point o = w->absolute_origin();
    return o;
  }
  bool tap_item(multiselect* list, int i)
  {
    point o = origin(list);
    int y = o.y + list->margin + list->title_height + list->item_pitch * i + list->item_pitch / 2;
    bool taken = screen.tap(o.x + list->margin + 5, y);
    screen.frame();
    return taken;
  }
  int item_named(multiselect* list, const char* text)
  {
    for (int i = 0; i < list->item_count; i++)
      if (!strcmp(list->item_text[i], text))
        return i;
    return -1;
  }
  bool tap_named(multiselect* list, const char* text)
  {
    int i = item_named(list, text);
    EXPECT_GE(i, 0) << text;
    return tap_item(list, i);
  }
  std::vector<std::string> items(multiselect* list, bool only_selected)
  {
    std::vector<std::string> out;
    for (int i = 0; i < list->item_count; i++)
      if (!only_selected || list->item_selected[i])
        out.push_back(list->item_text[i]);
    return out;
  }
  bool press_tab(menu* parent, menu* entry)
  {
    point o = origin(parent);
    bool taken = screen.tap(o.x + entry->tab.x_offset + 5,
                            o.y + entry->tab.y_offset + entry->tab.height / 2);
    screen.frame();
    return taken;
  }
  are_you_sure* dialog()
  {
    for (ListElement<window>* e = screen.children->head; e; e = e->next_element())
      if (auto* d = dynamic_cast<are_you_sure*>(e->item))
        return d;
    return nullptr;
  }
};

TEST_F(graph_setup, a_new_band_1_graph_shows_its_lists)
{
  menu_graph_select* g = add_graph();
  EXPECT_EQ(items(g->type_list, true), std::vector<std::string>{"Band 1"});
  // "Time" … "Reflections", then the two waterfalls.
  EXPECT_EQ(g->type_list->item_count, 13);
  for (int i = 0; i < 13; i++)
    EXPECT_EQ(g->type_list->item_disabled[i], i == 9 || i == 10) << i;
  EXPECT_STREQ(g->type_list->item_text[11], "Band 1 Waterfall");
  EXPECT_STREQ(g->type_list->item_text[12], "Band 2 Waterfall");
  EXPECT_STREQ(g->sources_list->title, "Source(s)");
  EXPECT_EQ(items(g->sources_list, false),
            (std::vector<std::string>{"ADC A", "ADC B", "ADC C", "ADC D"}));
  EXPECT_EQ(g->sources_list->count_selected(), 0);
  EXPECT_EQ(g->reference_list, nullptr);
  EXPECT_EQ(items(g->x_units_list, true), std::vector<std::string>{"MHz"});
  EXPECT_EQ(items(g->y_units_list, true), std::vector<std::string>{"dBFS"});
  EXPECT_EQ(items(g->averaging_list, true), std::vector<std::string>{"Huge"});
  EXPECT_EQ(g->averaging_list->item_count, 8);
  EXPECT_STREQ(g->averaging_list->item_text[7], "Infinite Peak Hold");
  // Each source in its own colour, highlighted at half brightness.
  color c = source_color(1);
  EXPECT_EQ(g->sources_list->item_text_color[1], c);
  EXPECT_EQ(g->sources_list->item_selected_color[1], half_brightness(c));
}

// Every widget shown lies inside the panel drawn around them and on the screen, for every type
// offered (the types' list is the tallest; the marker buttons once ran off the bottom under it).
TEST_F(graph_setup, every_type_lays_its_widgets_out_on_the_screen)
{
  for (int32_t type : {GRAPH_TIME, GRAPH_BAND1, GRAPH_BAND1_XFER_MAG, GRAPH_BAND1_XFER_PHASE,
                       GRAPH_BAND2, GRAPH_BAND1_WATERFALL, GRAPH_BAND2_WATERFALL})
  {
    SCOPED_TRACE(type);
    menu_graph_select* g = add_graph(type);
    for (ListElement<window>* e = g->children->head; e; e = e->next_element())
    {
      window* w = e->item;
      if (!g->shown(w))
        continue;
      EXPECT_GE(w->x_offset, g->widgets_x);
      EXPECT_LE(w->x_offset + w->width, g->widgets_x + g->widgets_w);
      EXPECT_LE(w->y_offset + w->height, g->widgets_y + g->widgets_h);
      EXPECT_LE(origin(w).x + w->width, 1920);
      EXPECT_LE(origin(w).y + w->height, 1080);
      // No two widgets overlap.
      for (ListElement<window>* f = e->next_element(); f; f = f->next_element())
      {
        window* v = f->item;
        if (!g->shown(v))
          continue;
        bool apart =
            w->x_offset + w->width <= v->x_offset || v->x_offset + v->width <= w->x_offset ||
            w->y_offset + w->height <= v->y_offset || v->y_offset + v->height <= w->y_offset;
        EXPECT_TRUE(apart) << "widgets at " << w->x_offset << "," << w->y_offset << " and "
                           << v->x_offset << "," << v->y_offset;
      }
    }
  }
}

TEST(graph_setup_colors, half_brightness_halves_each_channel_with_rounding)
{
  EXPECT_EQ(half_brightness(0xFFFF), make_color(18, 36, 18));
  EXPECT_EQ(half_brightness(0xF800), make_color(18, 5, 2));
  EXPECT_EQ(half_brightness(0), make_color(2, 5, 2));
}

TEST_F(graph_setup, choosing_two_adcs_names_them_in_their_colours_in_the_title)
{
  menu_graph_select* g = add_graph();
  EXPECT_TRUE(tap_named(g->sources_list, "ADC A"));
  EXPECT_TRUE(tap_named(g->sources_list, "ADC B"));
  EXPECT_EQ(g->config.num_hw_sources, 2);
  EXPECT_EQ(hardware_data_sources[g->config.source_list_number[0]].source_number, 0);
  EXPECT_EQ(hardware_data_sources[g->config.source_list_number[1]].source_number, 1);
  EXPECT_EQ(std::string(g->config.title), std::string(" \x0a"
                                                      "ADC A  \x0b"
                                                      "ADC B  \x17"
                                                      "Band 1"));
  // Touching one again takes it out.
  EXPECT_TRUE(tap_named(g->sources_list, "ADC A"));
  EXPECT_EQ(g->config.num_hw_sources, 1);
  EXPECT_EQ(std::string(g->config.title), std::string(" \x0a"
                                                      "ADC B  \x17"
                                                      "Band 1"));
}

class graph_setup_loopback : public graph_setup
{
 protected:
  void SetUp() override { build(true); }
};

TEST_F(graph_setup_loopback, a_fifth_source_cannot_be_selected)
{
  menu_graph_select* g = add_graph();
  ASSERT_EQ(g->sources_list->item_count, 5);  // four ADCs, then the looped-back DAC
  EXPECT_STREQ(g->sources_list->item_text[4], source_label(8));
  for (int i = 0; i < 4; i++)
    tap_item(g->sources_list, i);
  int rejected = screen.rejected_beeps;
  tap_item(g->sources_list, 4);
  EXPECT_FALSE(g->sources_list->item_selected[4]);
  EXPECT_EQ(g->config.num_hw_sources, 4);
  EXPECT_EQ(screen.rejected_beeps, rejected + 1);
}

// Both looped-back DAC entries of a band deliver the one looped-back signal under one label:
// the lists offer it once, and choosing it takes the first entry.
TEST_F(graph_setup_loopback, the_looped_back_dac_is_offered_once)
{
  menu_graph_select* g = add_graph();
  EXPECT_EQ(items(g->sources_list, false),
            (std::vector<std::string>{"ADC A", "ADC B", "ADC C", "ADC D", "DAC B"}));
  EXPECT_TRUE(tap_named(g->sources_list, "DAC B"));
  EXPECT_EQ(g->config.num_hw_sources, 1);
  EXPECT_EQ(g->config.source_list_number[0], 12);
  EXPECT_EQ(hardware_data_sources[12].source_number, 8);

  EXPECT_TRUE(tap_named(g->type_list, "Band 2 Xfer Mag"));
  ASSERT_NE(g->reference_list, nullptr);
  EXPECT_EQ(items(g->reference_list, false),
            (std::vector<std::string>{"ADC A", "ADC B", "ADC C", "ADC D", "DAC B"}));
  EXPECT_TRUE(tap_named(g->reference_list, "DAC B"));
  EXPECT_TRUE(tap_named(g->sources_list, "ADC B"));
  EXPECT_EQ(g->config.reference, 8);
  EXPECT_EQ(std::string(g->config.title), std::string("\x16"
                                                      "DAC B \x17"
                                                      "to \x0a"
                                                      "ADC B  \x17"
                                                      "Band 2 Xfer Mag"));
}

TEST_F(graph_setup, a_phase_graph_offers_one_to_source_and_no_peak_holds)
{
  menu_graph_select* g = add_graph();
  EXPECT_TRUE(tap_named(g->type_list, "Band 1 Xfer Phase"));
  EXPECT_EQ(g->config.type, GRAPH_BAND1_XFER_PHASE);
  ASSERT_NE(g->reference_list, nullptr);
  EXPECT_STREQ(g->reference_list->title, "From");
  EXPECT_STREQ(g->sources_list->title, "To");
  EXPECT_NE(dynamic_cast<select_one*>(g->sources_list), nullptr);
  EXPECT_EQ(g->averaging_list->item_count, 6);
  EXPECT_EQ(items(g->reference_list, true), std::vector<std::string>{"ADC A"});
  // A fresh configuration has no source yet: the entry holds the screen until one is chosen.
  EXPECT_EQ(g->sources_list->count_selected(), 0);
  EXPECT_EQ(g->config.num_hw_sources, 0);
  EXPECT_NE(screen.capture_list.head, nullptr);
  EXPECT_TRUE(tap_named(g->sources_list, "ADC A"));
  EXPECT_TRUE(tap_named(g->sources_list, "ADC C"));
  EXPECT_EQ(g->sources_list->count_selected(), 1);
  EXPECT_TRUE(tap_named(g->reference_list, "ADC B"));
  EXPECT_EQ(g->config.reference, 1);
  EXPECT_EQ(g->config.num_hw_sources, 1);
  EXPECT_EQ(hardware_data_sources[g->config.source_list_number[0]].source_number, 2);
  // The measurement is curve 1: its colour byte is 11.
  EXPECT_EQ(std::string(g->config.title), std::string("\x16"
                                                      "ADC B \x17"
                                                      "to \x0b"
                                                      "ADC C  \x17"
                                                      "Band 1 Xfer Phase"));
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_setup, a_waterfall_takes_one_source_and_starts_without_averaging)
{
  menu_graph_select* g = add_graph();
  EXPECT_TRUE(tap_named(g->type_list, "Band 2 Waterfall"));
  EXPECT_EQ(g->config.type, GRAPH_BAND2_WATERFALL);
  EXPECT_EQ(g->reference_list, nullptr);
  EXPECT_STREQ(g->sources_list->title, "Source");
  EXPECT_NE(dynamic_cast<select_one*>(g->sources_list), nullptr);
  EXPECT_EQ(items(g->averaging_list, true), std::vector<std::string>{"None"});
  EXPECT_EQ(g->averaging_list->item_count, 6);
  EXPECT_EQ(items(g->y_units_list, true), std::vector<std::string>{"dBFS"});
  EXPECT_TRUE(tap_named(g->sources_list, "ADC A"));
  EXPECT_TRUE(tap_named(g->sources_list, "ADC B"));
  EXPECT_EQ(g->config.num_hw_sources, 1);
  EXPECT_EQ(hardware_data_sources[g->config.source_list_number[0]].source_number, 1);
  EXPECT_EQ(hardware_data_sources[g->config.source_list_number[0]].type, GRAPH_BAND2_WATERFALL);
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

TEST_F(graph_setup, a_magnitude_graph_takes_up_to_four_to_sources)
{
  menu_graph_select* g = add_graph();
  tap_named(g->type_list, "Band 2 Xfer Mag");
  EXPECT_EQ(dynamic_cast<select_one*>(g->sources_list), nullptr);
  EXPECT_EQ(g->sources_list->max_selected, 4);
  EXPECT_EQ(g->sources_list->count_selected(), 0);
  tap_named(g->sources_list, "ADC B");
  tap_named(g->sources_list, "ADC D");
  EXPECT_EQ(std::string(g->config.title), std::string("\x16"
                                                      "ADC A \x17"
                                                      "to \x0a"
                                                      "ADC B  \x0b"
                                                      "ADC D  \x17"
                                                      "Band 2 Xfer Mag"));
}

TEST_F(graph_setup, a_type_change_starts_from_a_fresh_configuration)
{
  menu_graph_select* g = add_graph();
  tap_named(g->sources_list, "ADC A");
  tap_named(g->averaging_list, "Large");
  EXPECT_EQ(g->config.averaging, 3);
  tap_named(g->type_list, "Time");
  EXPECT_EQ(g->config.type, GRAPH_TIME);
  EXPECT_EQ(g->config.num_hw_sources, 0);
  EXPECT_EQ(g->config.averaging, 4);
  EXPECT_EQ(items(g->x_units_list, true), std::vector<std::string>{"Microseconds"});
  EXPECT_EQ(items(g->y_units_list, true), std::vector<std::string>{"Raw Value"});
  // A time graph has no averaging: its list is placed off the screen.
  EXPECT_GE(origin(g->averaging_list).x, 1920);
  EXPECT_NE(screen.capture_list.head, nullptr);
}

TEST_F(graph_setup, units_rescale_the_visible_range)
{
  menu_graph_select* g = add_graph();
  tap_named(g->sources_list, "ADC A");
  double xmin = g->config.xmin, xmax = g->config.xmax;
  tap_named(g->x_units_list, "kHz");
  EXPECT_DOUBLE_EQ(g->config.xmin, xmin * 1000);
  EXPECT_DOUBLE_EQ(g->config.xmax, xmax * 1000);
  EXPECT_STREQ(g->config.x_label, "kHz");
  tap_named(g->y_units_list, "~dBm");
  EXPECT_DOUBLE_EQ(g->config.y_scale_factor, 1.265625);
  EXPECT_STREQ(g->config.y_label, "~dBm");
  // Before the graph is built the x unit's factor is taken from today's catalogue.
  g->config.x_data_step = 1;
  g->config.x_data_start = 0;
  g->apply_x_units();
  EXPECT_DOUBLE_EQ(g->config.x_data_step, 600);
  tap_named(g->type_list, "Band 2");
  tap_named(g->sources_list, "ADC A");
  g->apply_x_units();
  EXPECT_DOUBLE_EQ(g->config.x_data_start, 4096 * 0.6);
}

// Without a source the entry holds every touch: another tab brings the
// dialog, a touch beside the lists makes them flash.
TEST_F(graph_setup, a_graph_without_sources_cannot_be_left)
{
  menu_graph_select* g = add_graph();
  EXPECT_NE(screen.capture_list.head, nullptr);
  EXPECT_TRUE(press_tab(root, other));
  EXPECT_EQ(root->child_at(root->selected), setup);
  EXPECT_EQ(setup->child_at(setup->selected), g);
  are_you_sure* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->message, "Please select sources to graph, or delete the graph.");
  EXPECT_EQ(screen.rejected_beeps, 1);
  // Its OK closes it, and the entry still holds.
  point o = origin(d->buttons[1]);
  screen.tap(o.x + d->buttons[1]->width / 2, o.y + d->buttons[1]->height / 2);
  screen.frame();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(press_tab(setup, setup->child_at(0)));
  EXPECT_NE(dialog(), nullptr);
  screen.tap(origin(dialog()->buttons[1]).x + 5, origin(dialog()->buttons[1]).y + 5);
  screen.frame();

  // Inside the panel but on no list.
  point p = origin(g);
  screen.tap(p.x + g->widgets_x + g->widgets_w - 5, p.y + g->widgets_y + g->widgets_h - 5);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(g->sources_list->hint_frames, 100);
  EXPECT_EQ(g->delete_button->hint_frames, 100);
  EXPECT_EQ(g->type_list->hint_frames, 50);
  EXPECT_EQ(g->averaging_list->hint_frames, 50);

  // With a source the other tab works.
  tap_named(g->sources_list, "ADC C");
  EXPECT_EQ(screen.capture_list.head, nullptr);
  EXPECT_TRUE(press_tab(root, other));
  EXPECT_EQ(root->child_at(root->selected), other);
}

TEST_F(graph_setup, delete_removes_the_entry_and_numbers_the_rest_again)
{
  menu_graph_select* g0 = add_graph();
  tap_named(g0->sources_list, "ADC A");
  menu_graph_select* g1 = add_graph();
  tap_named(g1->sources_list, "ADC B");
  menu_graph_select* g2 = add_graph();
  tap_named(g2->sources_list, "ADC C");
  press_tab(setup, g1);
  ASSERT_EQ(setup->selected, 2);
  point o = origin(g1->delete_button);
  screen.tap(o.x + 5, o.y + 5);
  screen.frame();
  ASSERT_EQ(setup->child_count, 3);
  EXPECT_EQ(setup->child_at(1), g0);
  EXPECT_EQ(setup->child_at(2), g2);
  EXPECT_STREQ(g2->title, "Graph 1");
  EXPECT_EQ(setup->selected, 2);
  // Deleting the last open entry opens the one before it; deleting the only one leaves none.
  o = origin(g2->delete_button);
  screen.tap(o.x + 5, o.y + 5);
  screen.frame();
  EXPECT_EQ(setup->selected, 1);
  o = origin(g0->delete_button);
  screen.tap(o.x + 5, o.y + 5);
  screen.frame();
  EXPECT_EQ(setup->child_count, 1);
  EXPECT_EQ(setup->selected, -1);
  EXPECT_EQ(screen.capture_list.head, nullptr);
}

// "Save" exports the graph "Go to Graphs" made from the entry; after a delete the entries
// behind it carry new numbers, and their exports follow them.
TEST_F(graph_setup, saves_after_a_delete_export_the_graph_of_the_renumbered_entry)
{
  menu_graph_select* entries[3];
  graph* graphs[3];
  const char* sources[3] = {"ADC A", "ADC B", "ADC C"};
  for (int i = 0; i < 3; i++)
  {
    entries[i] = add_graph();
    tap_named(entries[i]->sources_list, sources[i]);
  }
  for (int i = 0; i < 3; i++)
  {
    // Curveless stand-ins: only which graph goes by which number matters here.
    graphs[i] = new graph(new graph_data<float>(1, 0, 100, 0, 1, 1), entries[i]->config.title,
                          "MHz", "dBFS", 0, 99, -1, 1);
    numbered_graphs[i] = graphs[i];  // as "Go to Graphs" numbers them
  }
  press_tab(setup, entries[1]);
  point o = origin(entries[1]->delete_button);
  screen.tap(o.x + 5, o.y + 5);
  screen.frame();
  ASSERT_STREQ(entries[2]->title, "Graph 1");
  EXPECT_EQ(numbered_graphs[0], graphs[0]);
  EXPECT_EQ(numbered_graphs[1], graphs[2]);
  EXPECT_EQ(numbered_graphs[2], nullptr);
  screen.rejected_beeps = 0;
  entries[2]->on_save();
  EXPECT_EQ(screen.offered_download, "/export/graph/1.csv");
  EXPECT_EQ(screen.rejected_beeps, 0);
  // A new entry made after "Go to Graphs" has no graph to save yet.
  menu_graph_select* added = add_graph();
  tap_named(added->sources_list, "ADC D");
  ASSERT_STREQ(added->title, "Graph 2");
  added->on_save();
  EXPECT_EQ(screen.rejected_beeps, 1);
  for (graph* g : graphs)
    delete g;
  EXPECT_EQ(numbered_graphs[0], nullptr);
  EXPECT_EQ(numbered_graphs[1], nullptr);
}

// A graph with no source can still be deleted, which ends its hold on the screen.
TEST_F(graph_setup, deleting_a_graph_without_sources_releases_the_screen)
{
  menu_graph_select* g = add_graph(GRAPH_TIME);
  ASSERT_NE(screen.capture_list.head, nullptr);
  point o = origin(g->delete_button);
  screen.tap(o.x + 5, o.y + 5);
  screen.frame();
  EXPECT_EQ(setup->child_count, 1);
  EXPECT_EQ(screen.capture_list.head, nullptr);
  EXPECT_TRUE(press_tab(root, other));
  EXPECT_EQ(root->child_at(root->selected), other);
}

// An entry without sources holds the screen from its construction on. It must let go of it
// whichever goes first: the entry, its menus or the display with everything in it.
TEST_F(graph_setup, an_entry_holding_the_screen_goes_in_any_order_with_its_display)
{
  // Never added: it releases the display it was made for.
  auto* loose = new menu_graph_select(&screen, "Graph 0", make_graph_config(GRAPH_BAND1), 0);
  ASSERT_NE(screen.capture_list.find(loose), nullptr);
  delete loose;
  EXPECT_EQ(screen.capture_list.head, nullptr);

  // Its menus deleted while the display stays.
  auto* other_screen = new widget_test_display(1920, 1080);
  menu* menus = new menu("Graph Setup", 0);
  other_screen->add_to_pane(menus, 0);
  menus->add_item(
      new menu_graph_select(other_screen, "Graph 0", make_graph_config(GRAPH_BAND1), 0));
  other_screen->frame();
  ASSERT_NE(other_screen->capture_list.head, nullptr);
  delete menus;
  EXPECT_EQ(other_screen->capture_list.head, nullptr);

  // The display taken down with the menus in it: the entry does not reach back into it (the
  // sanitizer build sees a call on a display that is half gone).
  menus = new menu("Graph Setup", 0);
  other_screen->add_to_pane(menus, 0);
  menus->add_item(
      new menu_graph_select(other_screen, "Graph 0", make_graph_config(GRAPH_BAND1), 0));
  other_screen->frame();
  ASSERT_NE(other_screen->capture_list.head, nullptr);
  delete other_screen;
}

}  // namespace
