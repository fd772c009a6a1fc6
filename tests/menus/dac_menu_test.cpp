/*
 * Operates menu_dac_control through its lists and number boxes and checks the register words that
 * reach the virtual fabric, together with the menu's frequencies, limits, printed lines and
 * layout. build loads a board at a chosen sampling rate and makes the menu for DAC A; choose and
 * enter then act as the user, and words reads the result back. Frequencies are expected as
 * fractions of the sampling rate scaled to 2^32, so the rate given to build decides both the words
 * and the zone limits.
 */
#include <cmath>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/converter_numbering.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "menus/menu_dac_control.h"
#include "tests/menus/converter_board.h"
#include "tests/toolkit/widgets/widget_test_display.h"

namespace {

// The generator words as the fabric reads them.
struct generator_words
{
  // As the tests below use them: 0 is the sweep step, 1 and 2 the lower and upper frequency (equal
  // for a constant tone), 3 and 4 are nonzero with BPSK, 5 is the amplitude item or all ones with
  // the sine off, and 6 is the fraction left over from word 1.
  uint32_t w[7];
  uint32_t noise;
};

class dac_menu : public converter_board
{
 protected:
  // Set by build; words reads through it, so build has to run first.
  menu_dac_control* m = nullptr;

  // DAC A (entry 1 on the RFSoC4x2) at fs MHz.
  void build(double fs = 6553.6)
  {
    load(false, fs);
    testing::internal::CaptureStdout();
    m = new menu_dac_control(&dac_inventory[dac_sw_to_hw(0)], 0);
    testing::internal::GetCapturedStdout();
    m->in_layout = false;
    screen.add(m, true);
    m->set_geometry(300, 0, 1620, 1080);
    screen.frame();
  }

  generator_words words()
  {
    generator_words g{};
    volatile uint32_t* regs = hwalloc_block(m->dac->generator_address, SIGNAL_GENERATOR_LENGTH);
    volatile uint32_t* noise = hwalloc_block(DAC_NOISE_ADDRESS, DAC_NOISE_LENGTH);
    for (int i = 0; i < 7; i++)
      g.w[i] = regs[i];
    // The noise words of the DACs share one block, indexed by inventory entry, unlike the
    // generator registers, which have an address per DAC.
    g.noise = noise[m->entry_index()];
    return g;
  }

  // A touch on an item: it selects, or on a selected item of a multiselect it deselects.
  std::string choose(multiselect* list, int item)
  {
    testing::internal::CaptureStdout();
    // A select_one is also a multiselect, but touching its selected item must not clear it, hence
    // the cast. On the waveform list a second choose of the same item turns that waveform off.
    if (list->item_selected[item] && !dynamic_cast<select_one*>(list))
      list->deselect_item(item);
    else
      list->select_item(item);
    return testing::internal::GetCapturedStdout();
  }

  // An entry on a box's keypad, in the box's unit slot.
  bool enter(number_box* box, const char* text, int slot)
  {
    testing::internal::CaptureStdout();
    // False means the box refused the text, as with 101 MHz/s in the ramp rate test.
    bool accepted = box->set_from_text(text, slot);
    testing::internal::GetCapturedStdout();
    return accepted;
  }
};

// Units of the frequency boxes (kHz, MHz, GHz) sit in keypad slots 1 to 3.
constexpr int MHZ = 2;

TEST_F(dac_menu, starts_silent_with_the_defaults_of_its_zone)
{
  build();
  EXPECT_STREQ(m->title, "DAC A");
  EXPECT_EQ(m->entry_index(), 1);
  EXPECT_EQ(m->dac->generator_address, 0xA0110000u);
  EXPECT_EQ(m->tab_highlight_color, 0x07E0);
  EXPECT_DOUBLE_EQ(m->frequency, 1000);
  EXPECT_DOUBLE_EQ(m->min_frequency, 100);
  EXPECT_DOUBLE_EQ(m->max_frequency, 1900);
  // Zone 1 ends at half the sampling rate: 6553.6 / 2 = 3276.8.
  EXPECT_DOUBLE_EQ(m->frequency_box->maximum, 3276.8);
  generator_words g = words();
  for (int i = 0; i < 7; i++)
    EXPECT_EQ(g.w[i], i == 5 ? 0xFFFFFFFFu : 0u) << i;
  EXPECT_EQ(g.noise, 0u);
}

TEST_F(dac_menu, a_constant_1000_mhz_at_6553_6_mhz_needs_no_fraction)
{
  build();
  choose(m->waveform_list, 0);
  generator_words g = words();
  EXPECT_EQ(g.w[0], 0u);
  // 2^32 / 6553.6 is exactly 655360, so 1000 MHz gives 655360000 with nothing left for word 6.
  EXPECT_EQ(g.w[1], 655360000u);
  EXPECT_EQ(g.w[2], 655360000u);
  EXPECT_EQ(g.w[3], 0u);
  EXPECT_EQ(g.w[4], 0u);
  EXPECT_EQ(g.w[5], 0u);
  EXPECT_EQ(g.w[6], 0u);
}

TEST_F(dac_menu, sine_words_follow_each_choice)
{
  struct
  {
    const char* what;
    double frequency;
    int amplitude;
    bool bpsk;
    // For a frequency f, w1 is the whole part of f × 655360 and w6 the rest: 1234.5678 MHz gives
    // 809086353.408, so 809086353 and 0.408.
    uint32_t w1, w3, w4, w5;
    double w6_fraction;  // of 2^32
  } cases[] = {
      {"1 GHz, -48 dBFS", 1000, 8, false, 655360000, 0, 0, 8, 0},
      {"1234.5678 MHz", 1234.5678, 0, false, 809086353, 0, 0, 0, 0.408},
      {"100.0001 MHz", 100.0001, 3, false, 65536065, 0, 0, 3, 0.536},
      {"BPSK at 100 Mbps", 1000, 2, true, 655360000, 7, 0x80002001, 2, 0},
      {"0.1 MHz", 0.1, 1, false, 65536, 0, 0, 1, 0},
  };
  build();
  choose(m->waveform_list, 0);
  for (auto c : cases)
  {
    SCOPED_TRACE(c.what);
    char text[40];
    snprintf(text, sizeof text, "%.12g", c.frequency);
    // Stops the test on a refused entry, since the words would still describe the previous
    // frequency.
    ASSERT_TRUE(enter(m->frequency_box, text, MHZ));
    choose(m->amplitude_list, c.amplitude);
    choose(m->modulation_list, c.bpsk ? 1 : 0);
    generator_words g = words();
    EXPECT_EQ(g.w[0], 0u);
    EXPECT_EQ(g.w[1], c.w1);
    EXPECT_EQ(g.w[2], c.w1);
    EXPECT_EQ(g.w[3], c.w3);
    EXPECT_EQ(g.w[4], c.w4);
    EXPECT_EQ(g.w[5], c.w5);
    EXPECT_NEAR(g.w[6] / 4294967296.0, c.w6_fraction, 1e-6);
  }
  // 6553.6 / 8 points per clock / 8 symbols: the rate actually produced.
  EXPECT_DOUBLE_EQ(m->modulation_rate, 102.4);
}

TEST_F(dac_menu, a_sweep_with_min_above_max_is_swapped_before_programming)
{
  build();
  choose(m->waveform_list, 0);
  // Both values are within the box limits, so each is accepted alone; the wrong order is put right
  // once the sweep is chosen.
  ASSERT_TRUE(enter(m->min_frequency_box, "1900", MHZ));
  ASSERT_TRUE(enter(m->max_frequency_box, "100", MHZ));
  choose(m->frequency_mode_list, 1);
  EXPECT_DOUBLE_EQ(m->min_frequency, 100);
  EXPECT_DOUBLE_EQ(m->max_frequency, 1900);
  generator_words g = words();
  // 2^32 / 6553.6^2 is 100: a step of floor(20 × 100 / 121.5 + 0.5) = 16.
  EXPECT_EQ(g.w[0], 16u);
  EXPECT_EQ(g.w[1], 65536000u);
  EXPECT_EQ(g.w[2], 1245184000u);
  EXPECT_EQ(g.w[6], 0u);
  // The menu shows the rate the whole step really gives, 16 × 1.215 = 19.44 MHz/s, not the 20
  // asked for.
  EXPECT_DOUBLE_EQ(m->ramp_rate, 16 * 121.5 / 100);
}

TEST_F(dac_menu, a_zero_ramp_rate_still_steps_by_one_and_shows_the_smallest_rate)
{
  build();
  choose(m->waveform_list, 0);
  choose(m->frequency_mode_list, 1);
  // Ramp Rate units kHz/s, MHz/min, MHz/s in slots 1 to 3.
  ASSERT_TRUE(enter(m->ramp_rate_box, "0", 3));
  // A step of 0 would leave the sweep standing still, so 1 is the least written, and the rate
  // shown becomes 1 × 121.5 / 100 = 1.215 MHz/s.
  EXPECT_EQ(words().w[0], 1u);
  EXPECT_DOUBLE_EQ(m->ramp_rate, 1.215);
  EXPECT_FALSE(enter(m->ramp_rate_box, "101", 3));
}

TEST_F(dac_menu, zone_two_mirrors_the_frequencies_and_ranges)
{
  // At 6000 MHz zone 1 is 0 to 3000 and zone 2 is 3000 to 6000, and a change of zone turns f into
  // 6000 - f.
  build(6000);
  choose(m->waveform_list, 0);
  ASSERT_TRUE(enter(m->min_frequency_box, "500", MHZ));
  std::string out = choose(m->nyquist_list, 1);
  EXPECT_EQ(out, "Nyquist zone changed for DAC A from 1 to 2.\n");
  EXPECT_EQ(m->dac->nyquist_zone, 2);
  EXPECT_DOUBLE_EQ(m->frequency, 5000);
  // The mirror reverses the order: 500 becomes 5500 and 1900 becomes 4100, so min stays above max
  // until a sweep is chosen.
  EXPECT_DOUBLE_EQ(m->min_frequency, 5500);
  EXPECT_DOUBLE_EQ(m->max_frequency, 4100);
  for (number_box* b : {m->frequency_box, m->min_frequency_box, m->max_frequency_box})
  {
    EXPECT_DOUBLE_EQ(b->minimum, 3000);
    EXPECT_DOUBLE_EQ(b->maximum, 6000);
  }
  // The generator makes the first-zone image: 1000 MHz, which the DAC's zone 2 puts at 5000.
  generator_words g = words();
  // 1000 / 6000 × 2^32 is 715827882.67: the whole part goes here and the two thirds into word 6.
  EXPECT_EQ(g.w[1], 715827882u);
  EXPECT_NEAR(g.w[6] / 4294967296.0, 2.0 / 3, 1e-6);
  // A sweep in zone 2 runs the image the other way.
  choose(m->frequency_mode_list, 1);
  g = words();
  // The lower word comes from the upper menu frequency, 6000 - 5500 = 500, and the upper word from
  // 6000 - 4100 = 1900. Sweep ends are rounded to the nearest whole word.
  EXPECT_EQ(g.w[1], (uint32_t)floor(500 * 4294967296.0 / 6000 + 0.5));
  EXPECT_EQ(g.w[2], (uint32_t)floor(1900 * 4294967296.0 / 6000 + 0.5));
  EXPECT_DOUBLE_EQ(m->min_frequency, 4100);
  EXPECT_DOUBLE_EQ(m->max_frequency, 5500);
  // And back.
  out = choose(m->nyquist_list, 0);
  EXPECT_EQ(out, "Nyquist zone changed for DAC A from 2 to 1.\n");
  EXPECT_DOUBLE_EQ(m->frequency, 1000);
  EXPECT_FALSE(beeped());
}

// A sampling-rate change moves the zone's edges: the boxes take the new ones, a frequency past
// them moves onto the edge, and the registers and a later zone change work from the new rate.
TEST_F(dac_menu, the_limits_follow_a_rate_change)
{
  // Half of 4915.2 is 2457.6, so 2400 and 2300 are accepted now but lie past the 2000 edge once
  // the rate is 4000.
  build(4915.2);
  choose(m->waveform_list, 0);
  ASSERT_TRUE(enter(m->frequency_box, "2400", MHZ));
  ASSERT_TRUE(enter(m->max_frequency_box, "2300", MHZ));
  set_adc_sampling_rate(current_config, 4000e6);
  // The call above names the ADC rate, yet the DAC rate must have followed it, as every limit
  // below is worked out from 4000.
  ASSERT_DOUBLE_EQ(dac_rate_mhz, 4000);
  m->apply_generator();
  for (number_box* b : {m->frequency_box, m->min_frequency_box, m->max_frequency_box})
  {
    EXPECT_DOUBLE_EQ(b->minimum, 0);
    EXPECT_DOUBLE_EQ(b->maximum, 2000);
  }
  EXPECT_DOUBLE_EQ(m->frequency, 2000);
  // Already inside the new limits, so it is left alone while the other two are pulled to 2000.
  EXPECT_DOUBLE_EQ(m->min_frequency, 100);
  EXPECT_DOUBLE_EQ(m->max_frequency, 2000);
  generator_words g = words();
  EXPECT_EQ(g.w[1], 2147483648u);  // half the rate
  std::string out = choose(m->nyquist_list, 1);
  EXPECT_EQ(out, "Nyquist zone changed for DAC A from 1 to 2.\n");
  for (number_box* b : {m->frequency_box, m->min_frequency_box, m->max_frequency_box})
  {
    EXPECT_DOUBLE_EQ(b->minimum, 2000);
    EXPECT_DOUBLE_EQ(b->maximum, 4000);
  }
  // 4000 - 2000 = 2000: the edge shared by both zones is its own mirror image, while the minimum
  // of 100 goes to 3900.
  EXPECT_DOUBLE_EQ(m->frequency, 2000);
  EXPECT_DOUBLE_EQ(m->min_frequency, 3900);
  EXPECT_FALSE(beeped());
}

TEST_F(dac_menu, a_refused_zone_keeps_zone_ranges_and_frequencies_and_beeps)
{
  build(6000);
  // Has to follow build, because the refusal file lies in the directory of the board that build
  // loads.
  refuse("XRFdc_SetNyquistZone dac\n");
  std::string out = choose(m->nyquist_list, 1);
  EXPECT_EQ(out, "Nyquist zone change failed for DAC A. Was 1 failed to change to 2.\n");
  EXPECT_EQ(m->dac->nyquist_zone, 1);
  EXPECT_EQ(m->nyquist_list->get_selected(), 0);
  // Frequencies and limits are mirrored only if the driver takes the zone; otherwise the menu
  // would show 5000 MHz while the DAC still put out 1000.
  EXPECT_DOUBLE_EQ(m->frequency, 1000);
  EXPECT_DOUBLE_EQ(m->frequency_box->maximum, 3000);
  EXPECT_TRUE(beeped());
}

TEST_F(dac_menu, noise_levels_and_both_waveforms_keep_the_amplitude_limits)
{
  build();
  choose(m->waveform_list, 1);
  struct
  {
    int level;
    // Items 1 to 7 give 0x80000000 plus the item less one, so item 4 ends in 3; item 0 has a word
    // of its own.
    uint32_t word;
  } levels[] = {{0, 0xC0000000u}, {1, 0x80000000u}, {4, 0x80000003u}, {7, 0x80000006u}};
  for (auto c : levels)
  {
    choose(m->noise_list, c.level);
    EXPECT_EQ(words().noise, c.word) << c.level;
  }
  EXPECT_EQ(words().w[5], 0xFFFFFFFFu);  // noise alone: the sine is off

  // Puts the noise at its loudest first, so that adding the sine has to lower both lists:
  // amplitude from item 0 to 1, noise from item 0 to 2.
  choose(m->noise_list, 0);
  choose(m->waveform_list, 0);  // both on
  EXPECT_EQ(m->amplitude_list->get_selected(), 1);
  EXPECT_EQ(m->noise_list->get_selected(), 2);
  EXPECT_TRUE(m->amplitude_list->item_disabled[0]);
  EXPECT_TRUE(m->noise_list->item_disabled[0]);
  EXPECT_TRUE(m->noise_list->item_disabled[1]);
  generator_words g = words();
  EXPECT_EQ(g.w[5], 1u);
  EXPECT_EQ(g.noise, 0x80000001u);
  // The louder items cannot be chosen while both run.
  choose(m->amplitude_list, 0);
  choose(m->noise_list, 1);
  EXPECT_EQ(m->amplitude_list->get_selected(), 1);
  EXPECT_EQ(m->noise_list->get_selected(), 2);

  // Item 1 is already selected, so this choose deselects it and leaves the sine alone.
  choose(m->waveform_list, 1);  // noise off again: the limits go
  EXPECT_FALSE(m->amplitude_list->item_disabled[0]);
  EXPECT_FALSE(m->noise_list->item_disabled[1]);
  EXPECT_EQ(words().noise, 0u);
}

// Every option on (sine and noise, a sweep, BPSK): every widget and the description fit the
// panel, apart, at the monitor's 1920 x 1080 and at 1280 x 720 (once the noise list and the
// zone text ran off the right edge).
TEST_F(dac_menu, with_every_option_on_the_panel_fits_the_screen)
{
  build();
  widget_test_display small{1280, 720};
  testing::internal::CaptureStdout();
  auto* second = new menu_dac_control(&dac_inventory[dac_sw_to_hw(1)], 0);
  testing::internal::GetCapturedStdout();
  second->in_layout = false;
  small.add(second, true);
  // Right of the menu's two tab columns, as the main menu places it.
  m->set_geometry(600, 0, 1320, 1080);
  second->set_geometry(400, 0, 880, 720);
  for (menu_dac_control* panel : {m, second})
  {
    // The selections are set directly and applied by one on_list_changed call, so the layout is
    // worked out once for the full combination.
    panel->waveform_list->item_selected[0] = true;
    panel->waveform_list->item_selected[1] = true;
    panel->frequency_mode_list->set_selected(1);
    panel->modulation_list->set_selected(1);
    testing::internal::CaptureStdout();
    panel->on_list_changed();
    screen.frame();
    small.frame();
    testing::internal::GetCapturedStdout();
    SCOPED_TRACE(panel->width);
    std::vector<window*> shown;
    // The child list holds hidden widgets too, and these are placed off the display, so they would
    // fail the bounds checks.
    for (ListElement<window>* e = panel->children->head; e; e = e->next_element())
      if (panel->shown(e->item))
        shown.push_back(e->item);
    // Without a minimum count the checks below would pass on a panel showing nothing.
    ASSERT_GE(shown.size(), 9u);
    for (size_t a = 0; a < shown.size(); a++)
    {
      window* w = shown[a];
      EXPECT_GE(w->x_offset, 0);
      EXPECT_LE(w->x_offset + w->width, panel->width) << a;
      EXPECT_LE(w->y_offset + w->height, panel->height) << a;
      // Starting at a + 1 compares each pair once and no widget with itself.
      for (size_t b = a + 1; b < shown.size(); b++)
      {
        window* v = shown[b];
        // Two rectangles are apart if one ends before the other begins on either axis; edges that
        // just touch are allowed.
        EXPECT_TRUE(
            w->x_offset + w->width <= v->x_offset || v->x_offset + v->width <= w->x_offset ||
            w->y_offset + w->height <= v->y_offset || v->y_offset + v->height <= w->y_offset)
            << a << " and " << b;
      }
    }
    // The description is drawn by the panel itself and is not among its children, so its extent is
    // checked separately.
    EXPECT_LE(panel->text_right, panel->width);
    EXPECT_LE(panel->text_bottom, panel->height);
  }
}

TEST_F(dac_menu, only_the_widgets_of_the_chosen_waveform_are_shown)
{
  build();
  struct
  {
    bool sine, noise, sweep, bpsk;
    // The complete set: a child missing from it must be hidden. In the last case sweep and BPSK
    // stay selected with the sine off, and their widgets must still disappear.
    std::vector<window*> shown;
  } cases[] = {
      {false, false, false, false, {m->nyquist_list, m->waveform_list}},
      {true,
       false,
       false,
       false,
       {m->nyquist_list, m->waveform_list, m->frequency_mode_list, m->modulation_list,
        m->amplitude_list, m->frequency_box}},
      {true,
       false,
       true,
       true,
       {m->nyquist_list, m->waveform_list, m->frequency_mode_list, m->modulation_list,
        m->amplitude_list, m->min_frequency_box, m->max_frequency_box, m->ramp_rate_box,
        m->modulation_rate_box}},
      {false, true, true, true, {m->nyquist_list, m->waveform_list, m->noise_list}},
  };
  // All cases run on one menu, so widgets hidden by one case must come back in the next that needs
  // them.
  for (auto& c : cases)
  {
    m->waveform_list->item_selected[0] = c.sine;
    m->waveform_list->item_selected[1] = c.noise;
    m->frequency_mode_list->set_selected(c.sweep ? 1 : 0);
    m->modulation_list->set_selected(c.bpsk ? 1 : 0);
    testing::internal::CaptureStdout();
    m->on_list_changed();
    screen.frame();
    testing::internal::GetCapturedStdout();
    for (ListElement<window>* e = m->children->head; e; e = e->next_element())
    {
      bool want = std::find(c.shown.begin(), c.shown.end(), e->item) != c.shown.end();
      EXPECT_EQ(m->shown(e->item), want);
      // Hidden ones lie outside the display, so no touch reaches them.
      EXPECT_EQ(e->item->x_offset < 1920, want);
    }
  }
}

}  // namespace
