/*
 * Answers export requests until no slot is left, then wakes the web server once, and only if
 * something was answered.
 */
#include "app/graph_exports.h"

#include "control/graph_copy.h"
#include "web/web_interface.h"

void serve_graph_exports()
{
  int number, slot;
  bool answered = false;
  while ((slot = next_export_request(&number)) >= 0)
  {
    answer_export_request(slot, copy_graph(number));
    answered = true;
  }
  if (answered && the_web_interface && the_web_interface->context)
    lws_cancel_service(the_web_interface->context);
}
