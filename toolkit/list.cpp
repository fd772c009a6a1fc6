/*
 * Ends the process, flushing stdout first because abort() may drop buffered text.
 */
#include "toolkit/list.h"

#include <cstdio>
#include <cstdlib>

void list_remove_missing_element()
{
  printf("Error in List<T>::remove:  element to remove isn't on list.\n");
  fflush(stdout);
  abort();
}
