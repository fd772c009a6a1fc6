#pragma once

// The window the fabric's FFT engine applies before each transform: the five-term flat top.
// A sinusoid's power spreads over its main lobe, MAIN_LOBE_HALF_WIDTH bins each side of it; the
// sum of a lobe's bin powers is the sinusoid's power times NOISE_BINS (the equivalent noise
// bandwidth in bins), wherever between bins it falls.
namespace spectrum_window {

constexpr double COEFFICIENTS[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
constexpr int MAIN_LOBE_HALF_WIDTH = 5;
constexpr double NOISE_BINS =
    (COEFFICIENTS[0] * COEFFICIENTS[0] +
     (COEFFICIENTS[1] * COEFFICIENTS[1] + COEFFICIENTS[2] * COEFFICIENTS[2] +
      COEFFICIENTS[3] * COEFFICIENTS[3] + COEFFICIENTS[4] * COEFFICIENTS[4]) /
         2) /
    (COEFFICIENTS[0] * COEFFICIENTS[0]);

}  // namespace spectrum_window
