#include "graph/spectrum_readout.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/app_config.h"
#include "data/graph_types.h"
#include "data/spectrum_metrics.h"
#include "graph/graph_data.h"

namespace {

// Enough decimals to show a twentieth of the x step.
int x_decimals(double step)
{
  // A step of 0.5 gives 0.025, whose negated logarithm, 1.6, rounds up to 2 decimals; a step of
  // 100 gives 5 and needs none.
  double d = std::ceil(-std::log10(std::fabs(step) / 20));
  return d < 0 ? 0 : d > 6 ? 6 : (int)d;
}

// A status line, cut where its buffer ends: units and labels may be long, and a line longer
// than the buffer would not fit the plot anyway.
__attribute__((format(printf, 2, 3))) void status_line(char* out, const char* format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(out, READOUT_LINE_BYTES, format, arguments);
  va_end(arguments);
}

}  // namespace

void spectrum_readout::add_curve(freq2_data<float>* curve, const char* label)
{
  if (count == READOUT_MAX_CURVES)
    return;
  curves[count] = curve;
  labels[count] = label;
  // No count from zero up equals -1, so the first refresh handles the curve even without results.
  seen_updates[count] = -1;
  count++;
}

void spectrum_readout::write_lines(int k, const graph& g)
{
  freq2_data<float>* c = curves[k];
  const graph_data_base& d = *g.data;
  const int32_t F = c->num_points;
  const bool band1 = c->type == GRAPH_BAND1;
  spectrum_layout s{c->power, F, band1, spectral_gain_db - SPECTRUM_OFFSET_DB,
                    adc_rate_mhz * 1e6 / (2.0 * F)};
  auto x_of = [&](double bin) {
    return d.x_data_start + (band1 ? bin : F - bin) * d.x_data_step;
  };
  const int xd = x_decimals(d.x_data_step);
  const char colour = (char)(10 + k);
  char(&out)[2][READOUT_LINE_BYTES] = lines[k];

  if (choice == READOUT_PEAK)
  {
    spectrum_component p = spectrum_peak(s);
    line_count[k] = 0;
    if (!(p.power > 0))
      return;
    // The level as the curve shows it, in the graph's units.
    double y = d.y_scale_factor;
    double level = 10 * std::log10(y * p.power) - SPECTRUM_OFFSET_DB + y * spectral_gain_db;
    status_line(out[0], "%c%s  Peak %.*f %s  %.2f %s", colour, labels[k], xd, x_of(p.bin),
                g.x_label, level, g.y_label);
    line_count[k] = 1;
    return;
  }

  spectrum_metrics m = measure_spectrum(s);
  line_count[k] = 0;
  if (!m.valid)
    return;
  // Two lines a curve: the status lines come in pairs.
  status_line(out[0], "%c%s  %.*f %s  %.2f dBFS  SNR %.2f dB  SINAD %.2f dB  ENOB %.2f bits",
              colour, labels[k], xd, x_of(m.fundamental.bin), g.x_label, m.fundamental_dbfs,
              m.snr_db, m.sinad_db, m.enob_bits);
  char thd[32];
  if (std::isfinite(m.thd_db))
    snprintf(thd, sizeof thd, "%.2f dB", m.thd_db);
  else
    snprintf(thd, sizeof thd, "none");  // every harmonic falls on DC or the fundamental
  status_line(out[1], "%cSFDR %.2f dBc at %.*f %s  THD %s  NSD %.2f dBFS/Hz", colour, m.sfdr_dbc,
              xd, x_of(m.spur.bin), g.x_label, thd, m.nsd_dbfs_per_hz);
  line_count[k] = 2;
}

void spectrum_readout::refresh(graph& g)
{
  int shown = 0;
  for (int k = 0; k < count; k++)
  {
    // Worked out again only when the curve has taken new results.
    if (curves[k]->update_count != seen_updates[k])
    {
      seen_updates[k] = curves[k]->update_count;
      if (seen_updates[k] > 0)
        write_lines(k, g);
      else
        line_count[k] = 0;
    }
    // One slot stays free for the null that ends the list.
    for (int j = 0; j < line_count[k] && shown < GRAPH_MAX_STATUS_TEXTS - 1; j++)
      g.status_texts[shown++] = lines[k][j];
  }
  g.status_texts[shown] = nullptr;
}
