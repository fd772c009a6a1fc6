/*
 * Computes the rates a request would give, using a synthesizer model built with a null link, so
 * only the calculations run. A synchronous request searches one base frequency and multiplies it;
 * otherwise the same model is set and analysed for each target in turn. Requests are in MHz, the
 * model works in Hz.
 */
#include "tools/clock_config/clock_check.h"

#include "board/lmx2594.h"

#include <memory>

void check_clock_request(const clock_request& r, double* adc_mhz, double* dac_mhz)
{
  auto model = std::make_unique<LMX2594>(nullptr);
  if (r.synchronous)
  {
    int multiples[2] = {r.adc_multiple, r.dac_multiple};
    double base = model->set_parameters_for_frequency(2, multiples, false, SYNTHESIZER_REFERENCE_HZ,
                                                      r.base_mhz * 1e6);
    *adc_mhz = r.adc_multiple * base / 1e6;
    *dac_mhz = r.dac_multiple * base / 1e6;
    return;
  }
  int one[1] = {1};
  // Starts at zero so that a target whose analysis fails is reported as 0.
  double achieved[2] = {0, 0};
  const double targets[2] = {r.adc_mhz, r.dac_mhz};
  for (int i = 0; i < 2; i++)
  {
    model->set_parameters_for_frequency(1, one, false, SYNTHESIZER_REFERENCE_HZ, targets[i] * 1e6);
    double f_outa = 0;
    if (model->analyze_configuration(false, &f_outa, nullptr, SYNTHESIZER_REFERENCE_HZ))
      achieved[i] = f_outa;
  }
  *adc_mhz = achieved[0] / 1e6;
  *dac_mhz = achieved[1] / 1e6;
}
