// The generator menu against the simulated bench: what the menu programs shows in the spectra the
// program's own curve classes measure on the looped-back ADC.

#include <chrono>
#include <cmath>
#include <thread>

#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "audio/beep_manager.h"
#include "data/freq2_data.h"
#include "data/graph_config.h"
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

double mean_power_db(const freq2_data<float>& c, int32_t from, int32_t to, int32_t skip_from = 0,
                     int32_t skip_to = 0)
{
  double sum = 0;
  int32_t n = 0;
  for (int32_t i = from; i < to; i++)
    if (i < skip_from || i >= skip_to)
    {
      sum += std::pow(10.0, c.values[i] / 10);
      n++;
    }
  return 10 * std::log10(sum / n);
}

// Frequency in MHz of point i of a spectrum graph, from its default configuration.
double frequency_of(int32_t type, int32_t i)
{
  graph_config g = make_graph_config(type);
  return g.x_data_start + i * g.x_data_step;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The bench's cable from the looped-back DAC loses this much on the way to the ADC.
constexpr double LOOPBACK_LOSS_DB = 10;
// Mean power of a bin of white noise against its total power: its share of the F bins, widened
// by the five-term flat top's noise bandwidth ((a0^2 + sum ak^2 / 2) / a0^2 bins).
double noise_bin_db()
{
  const double a[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
  double square = a[0] * a[0];
  for (int k = 1; k < 5; k++)
    square += a[k] * a[k] / 2;
  return 10 * std::log10(square / (a[0] * a[0]) / F);
}

class generator_on_board : public fabric_board
{
 protected:
  widget_test_display screen{1920, 1080};
  menu_dac_control* m = nullptr;

  // The looped-back DAC's menu; its cable reaches ADC A.
  // adjust: changes to the program's configuration after the fabric is loaded.
  void build(const std::string& options, void (*adjust)() = nullptr)
  {
    load(options);
    if (adjust)
      adjust();
    testing::internal::CaptureStdout();
    rfdc_driver_init();
    m = new menu_dac_control(&dac_inventory[source_dac_entry(8)], 0);
    testing::internal::GetCapturedStdout();
    m->in_layout = false;
    screen.add(m, true);
  }

  std::string choose(multiselect* list, int item)
  {
    testing::internal::CaptureStdout();
    list->select_item(item);
    return testing::internal::GetCapturedStdout();
  }

  // An entry on a box's keypad, in the box's unit slot.
  bool enter(number_box* box, const char* text, int slot)
  {
    testing::internal::CaptureStdout();
    bool accepted = box->set_from_text(text, slot);
    testing::internal::GetCapturedStdout();
    return accepted;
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
    {
      EXPECT_NEAR(last - floor_db, 6, 1.5);
    }
    last = floor_db;
  }
}

// The DAC runs at 4000 MS/s, ADC A at 4915.2: in zone 2 the DAC's image at 4000 - f is what
// reaches the ADC, which a DAC and ADC at one rate could not tell from the tone itself.
TEST_F(generator_on_board, zone_two_puts_out_the_mirror_the_menu_shows)
{
  build("--noise all:-150 --dac-rate 4000", [] {
    current_config.dac_sampling_rate_hz = 4000000000;
    update_derived_rates();
  });
  choose(m->waveform_list, 0);
  freq2_data<float> band1(F, 0, 0, 1, 1.0), band2(F, 0, 0, 5, 1.0);
  run_until<freq2_data<float>>({&band1, &band2}, 2, spectrum_updates);
  EXPECT_NEAR(frequency_of(1, peak_point(band1)), 1000, BIN_MHZ);

  EXPECT_EQ(choose(m->nyquist_list, 1), "Nyquist zone changed for DAC B from 1 to 2.\n");
  EXPECT_DOUBLE_EQ(m->frequency, 3000);
  run_until<freq2_data<float>>({&band1, &band2}, 2, spectrum_updates);
  const int32_t p2 = peak_point(band2);
  // The second band shows the tone at the frequency the menu now shows; the first its alias.
  EXPECT_NEAR(frequency_of(5, p2), 3000, BIN_MHZ);
  EXPECT_NEAR(frequency_of(1, peak_point(band1)), RATE_MHZ - 3000, BIN_MHZ);
  EXPECT_NEAR(band2.values[p2], -LOOPBACK_LOSS_DB, 1.0);

  // And back: the tone returns to 1000 MHz.
  EXPECT_EQ(choose(m->nyquist_list, 0), "Nyquist zone changed for DAC B from 2 to 1.\n");
  EXPECT_DOUBLE_EQ(m->frequency, 1000);
  run_until<freq2_data<float>>({&band1, &band2}, 2, spectrum_updates);
  EXPECT_NEAR(frequency_of(1, peak_point(band1)), 1000, BIN_MHZ);
}

// A sweep of about 100 MHz/s from 100 MHz: a spectrum soon after the choice shows the tone near
// the start, and one taken later shows it as far on as the time between their snapshots.
TEST_F(generator_on_board, a_sweep_moves_through_its_range_at_its_rate)
{
  build("--noise all:-150");
  choose(m->waveform_list, 0);
  ASSERT_TRUE(enter(m->ramp_rate_box, "100", 3));  // MHz/s
  const double rate = m->ramp_rate;
  EXPECT_NEAR(rate, 100, 0.5);
  freq2_data<float> band1(F, 0, 0, 1, 1.0);
  const auto chosen = std::chrono::steady_clock::now();
  choose(m->frequency_mode_list, 1);
  run_until<freq2_data<float>>({&band1}, 2, spectrum_updates);
  const double first_taken = seconds_since(chosen);
  const double f1 = frequency_of(1, peak_point(band1));
  EXPECT_GE(f1, 100 - BIN_MHZ);
  EXPECT_LE(f1, 100 + rate * first_taken + BIN_MHZ);

  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const double second_asked = seconds_since(chosen);
  run_until<freq2_data<float>>({&band1}, 2, spectrum_updates);
  const double second_taken = seconds_since(chosen);
  const double f2 = frequency_of(1, peak_point(band1));
  // The first snapshot lies between the choice and first_taken, the second one between
  // second_asked and second_taken.
  EXPECT_GE(f2 - f1, rate * (second_asked - first_taken) - 2 * BIN_MHZ);
  EXPECT_LE(f2 - f1, rate * second_taken + 2 * BIN_MHZ);
  EXPECT_LT(f2, 1900);
  EXPECT_NEAR(band1.values[peak_point(band1)], -LOOPBACK_LOSS_DB, 1.0);
}

// The sine alone at its loudest, 0 dBFS; with the noise as well (which starts at "+3 dBFS Max
// Amp") the sine drops to -6 dBFS and the noise to -17 dBFS Gaussian, as the spectrum measures,
// and the louder steps can no longer be chosen.
TEST_F(generator_on_board, both_waveforms_together_stay_within_the_amplitude_limits)
{
  build("--noise all:-170");
  choose(m->waveform_list, 0);
  freq2_data<float> band1(F, 0, 0, 1, 1.0);
  run_until<freq2_data<float>>({&band1}, 2, spectrum_updates);
  const int32_t p = peak_point(band1);
  const double sine_alone = band1.values[p];
  EXPECT_NEAR(sine_alone, 0 - LOOPBACK_LOSS_DB, 1.0);

  // Noise levels are means over single spectra of many bins, away from the tone.
  auto noise_db = [&] {
    double sum = 0;
    for (int k = 0; k < 4; k++)
    {
      run_until<freq2_data<float>>({&band1}, 1, spectrum_updates);
      sum += std::pow(10.0, mean_power_db(band1, 100, F - 100, p - 40, p + 40) / 10);
    }
    return 10 * std::log10(sum / 4) - noise_bin_db();
  };

  choose(m->waveform_list, 1);
  EXPECT_EQ(m->amplitude_list->get_selected(), 1);
  EXPECT_EQ(m->noise_list->get_selected(), 2);
  run_until<freq2_data<float>>({&band1}, 2, spectrum_updates);
  EXPECT_NEAR(band1.values[p], sine_alone - 6, 0.5);
  EXPECT_NEAR(band1.values[p], -6 - LOOPBACK_LOSS_DB, 1.0);
  EXPECT_NEAR(noise_db(), -17 - LOOPBACK_LOSS_DB, 1.0);

  // The louder steps refuse a touch; the levels stay.
  choose(m->amplitude_list, 0);
  choose(m->noise_list, 0);
  choose(m->noise_list, 1);
  EXPECT_EQ(m->amplitude_list->get_selected(), 1);
  EXPECT_EQ(m->noise_list->get_selected(), 2);
  run_until<freq2_data<float>>({&band1}, 2, spectrum_updates);
  EXPECT_NEAR(band1.values[p], -6 - LOOPBACK_LOSS_DB, 1.0);
  EXPECT_NEAR(noise_db(), -17 - LOOPBACK_LOSS_DB, 1.0);
}

}  // namespace
