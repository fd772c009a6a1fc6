/*
 * Rebuilds the pane around a new intro, taking both hotspots out before remove_all and adding them
 * again.
 */
#include "app/start_screen.h"

#include "app/corner_areas.h"
#include "app/intro.h"
#include "toolkit/multiwindow_multipane.h"

void show_start_screen(multiwindow_multipane* m)
{
  m->remove(menu_hotspot);
  m->remove(run_hotspot);
  m->remove_all();
  intro* screen = new intro;
  m->add(menu_hotspot);
  m->add(run_hotspot);
  m->add(screen);
}
