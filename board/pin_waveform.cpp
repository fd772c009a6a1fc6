/*
 * Prints sampled pins as rows of text with one column per sample, so that the labels line up with
 * the levels below them.
 */
#include "board/pin_waveform.h"

#include <cstdio>

void print_pin_waveform(const uint8_t* history, int count, const char* labels, int label_count)
{
  printf("CNT: ");
  // Counts samples with the clock high, not edges: a clock held high over two samples uses up two
  // labels.
  int clocked = 0;
  for (int i = 0; i < count; i++)
  {
    if (history[i] & PIN_SAMPLE_CLK)
    {
      printf("%c", clocked < label_count ? labels[clocked] : 'X');
      clocked++;
    }
    else
      printf(" ");
  }
  printf("\n");
  const char* names[4] = {"CSB: ", "CLK: ", "OUT: ", "IN:  "};
  const uint8_t bits[4] = {PIN_SAMPLE_CSB, PIN_SAMPLE_CLK, PIN_SAMPLE_DATA_OUT, PIN_SAMPLE_DATA_IN};
  for (int row = 0; row < 4; row++)
  {
    printf("%s", names[row]);
    for (int i = 0; i < count; i++)
      printf("%s", (history[i] & bits[row]) ? "1" : "0");
    printf("\n");
  }
  printf("\n\n");
  fflush(stdout);
}
