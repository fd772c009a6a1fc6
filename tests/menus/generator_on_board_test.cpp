// The generator menu against the simulated bench: what the menu programs shows in the spectra the
// program's own curve classes measure on the looped-back ADC.

#include <cmath>

#include "app/converter_inventory.h"
#include "app/converter_numbering.h"
#include "audio/beep_manager.h"
#include "data/freq2_data.h"
#include "menus/menu_dac_control.h"
#include "tests/data/fabric_fixture.h"
#include "tests/toolkit/widgets/widget_test_display.h"

namespace {

constexpr int32_t F = 4096;
constexpr double RATE_MHZ = 4915.2;
constexpr double BIN_MHZ = RATE_MHZ / (2 * F);

int spectrum_updates(freq2_data<float>* c)
{
  return c->update_count;
}

int32_t peak_point(const freq2_data<float>& c)
{
  int32_t best = 2;
  for (int32_t i = 2; i < c.num_points; i++)
    if (c.values[i] > c.values[best])
      best = i;
  return best;
}

double mean_power_db(const freq2_data<float>& c, int32_t from, int32_t to)
{
  double sum = 0;
  for (int32_t i = from; i < to; i++)
    sum += std::pow(10.0, c.values[i] / 10);
  return 10 * std::log10(sum / (to - from));
}

class generator_on_board : public fabric_board
{
 protected:
  widget_test_display screen{1920, 1080};
  menu_dac_control* m = nullptr;

  // The looped-back DAC's menu; its cable reaches ADC A.
  void build(const std::string& options)
  {
    load(options);
    testing::internal::CaptureStdout();
    rfdc_driver_init();
    m = new menu_dac_control(&dac_inventory[source_dac_entry(8)], 0);
    testing::internal::GetCapturedStdout();
    m->in_layout = false;
    screen.add(m, true);
  }

  void choose(multiselect* list, int item)
  {
    testing::internal::CaptureStdout();
    list->select_item(item);
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(generator_on_board, a_1000_mhz_tone_shows_at_1000_mhz_in_band_one)
{
  build("--noise all:-150");
  choose(m->waveform_list, 0);
  freq2_data<float> band1(F, 0, 0, 1, 1.0);
  run_until<freq2_data<float>>({&band1}, 2, spectrum_updates);
  int32_t p = peak_point(band1);
  EXPECT_NEAR(p * BIN_MHZ, 1000, BIN_MHZ);
  // Far above the spectrum around it.
  EXPECT_GT(band1.values[p], band1.values[p - 50] + 60);
  EXPECT_GT(band1.values[p], band1.values[p + 50] + 60);
}

TEST_F(generator_on_board, each_noise_level_raises_the_floor_by_its_step)
{
  build("--noise all:-160");
  choose(m->waveform_list, 1);
  double last = 0;
  for (int level = 1; level <= 7; level++)
  {
    SCOPED_TRACE(level);
    choose(m->noise_list, level);
    freq2_data<float> band1(F, 0, 0, 1, 1.0);
    run_until<freq2_data<float>>({&band1}, 3, spectrum_updates);
    double floor_db = mean_power_db(band1, 100, F - 100);
    if (level > 1)
      EXPECT_NEAR(last - floor_db, 6, 1.5);
    last = floor_db;
  }
}

}  // namespace
