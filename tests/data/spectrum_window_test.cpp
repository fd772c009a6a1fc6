#include "data/spectrum_window.h"
#include "sim/fabric_fft_engine.h"

#include <gtest/gtest.h>

// The readouts set bins aside and scale noise by the window the engine uses: the virtual
// board's engine must use the same.
TEST(SpectrumWindow, TheEngineUsesIt)
{
  for (int k = 0; k < 5; k++)
    EXPECT_EQ(spectrum_window::COEFFICIENTS[k], fabric_fft_engine::WINDOW[k]) << k;
  EXPECT_NEAR(spectrum_window::NOISE_BINS, fabric_fft_engine::WINDOW_NOISE_BINS, 1e-12);
  EXPECT_NEAR(spectrum_window::NOISE_BINS, 3.77, 0.01);
}
