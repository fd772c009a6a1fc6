#pragma once

// qev_clock_config -locks: reads, under the MIO lock and without programming anything, whether the
// LMK04828's two PLLs and both LMX2594 are locked, as a configuring run left their status pins
// (Status_LD1/LD2 on PLL1/PLL2 lock detect, MUXOUT on lock detect). Prints one line per lock,
// "LMK04828 PLL1 LOCKED" ("NOT LOCKED", "LOCK READ BAD"), then PLL2, LMX2594_ADC and
// LMX2594_DAC; the status is 0 when all four are locked, 1 otherwise. Leaves Status_LD2 on PLL2
// lock detect, where the configuring run put it. "/tmp/FREQS.txt" stays.
int report_clock_locks();
