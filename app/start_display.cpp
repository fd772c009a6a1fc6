/*
 * Brings the display up in a fixed order: web settings, the web display, the multiplexer that
 * takes it, the corner areas, the start screen and a first refresh. Later steps reach the
 * multiplexer through the_displays, so it has to exist before them.
 */
#include "app/start_display.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "app/start_screen.h"
#include "display/displays.h"
#include "core/app_config.h"
#include "platform/documents_location.h"
#include "platform/frame_rate_override.h"
#include "web/frame_rate_setting.h"
#include "web/web_display.h"
#include "web/web_interface.h"

void start_display()
{
  printf("Setting up display.\n");
  // Flushed at once, since stdout is fully buffered when it is not a terminal and would hold the
  // message back.
  fflush(stdout);
  web_server_port = web_port;
  // Lives for the run: the server reads it on its own thread.
  static std::string documents = std::string(documents_parent_directory()) + "/Documents/";
  web_interface::documents_directory = documents.c_str();
  auto* web = new web_display(3);
  web->overlay_frame_period_us =
      choose_frame_period(current_config.web_frame_rate, frame_rate_override());
  the_displays = new displays(3, web);

  create_corner_areas(the_displays);

  the_displays->aspect_width = 19;
  the_displays->aspect_height = 6;
  the_displays->add_to_pane(run_hotspot, 0);
  the_displays->add_to_pane(menu_hotspot, 0);
  show_start_screen(the_displays);
  usleep(300000);
  printf("First display draw.\n");
  fflush(stdout);
  the_displays->refresh();
}
