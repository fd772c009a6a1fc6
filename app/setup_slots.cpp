#include "app/setup_slots.h"

#include <cstdint>
#include <cstdio>

#include "app/setup_keeper.h"
#include "toolkit/display.h"
#include "toolkit/widgets/are_you_sure.h"
#include "toolkit/widgets/menu.h"

namespace {

menu* save_menu = nullptr;

// Once the writer is done: the beep and the message tell what became of the save.
void save_answered(int slot, bool saved, const char* reason)
{
  display* d = save_menu ? save_menu->get_display() : nullptr;
  if (saved)
  {
    printf("Setup saved as \"Setup %d\".\n", slot);
    if (d)
      d->beep_entry_accepted();
  }
  else
  {
    printf("Setup %d could not be saved: %s.\n", slot, reason);
    if (d)
    {
      d->beep_entry_rejected();
      char message[200];
      snprintf(message, sizeof message, "Setup %d could not be saved: %s.", slot, reason);
      are_you_sure_show(d, message, nullptr, "OK", nullptr, nullptr, nullptr, nullptr);
      d->request_redraw();
    }
  }
  fflush(stdout);
}

void save_action(menu_action* entry, int selected, void* argument)
{
  if (selected != 1)
    return;
  display* d = entry->get_display();
  // The answer comes once the file is written.
  if (!save_setup_to_slot((int)(intptr_t)argument, save_answered) && d)
    d->beep_entry_rejected();
  entry->ignore_rest_of_touch();
}

void recall_action(menu_action* entry, int selected, void* argument)
{
  if (selected != 1)
    return;
  // Fetched before the recall, so nothing after it has to go through entry.
  display* d = entry->get_display();
  entry->ignore_rest_of_touch();
  // A recall may replace the windows of the pane this entry's touch came through.
  bool recalled = recall_setup_from_slot((int)(intptr_t)argument);
  if (d)
    recalled ? d->beep_entry_accepted() : d->beep_entry_rejected();
}

menu* slot_menu(const char* title, menu_action::action_function action)
{
  menu* m = new menu(title, 0);
  // Slots count from 1, in the titles as in the argument.
  for (int slot = 1; slot <= SETUP_SLOTS; slot++)
  {
    char name[40];
    snprintf(name, sizeof name, "Setup %d", slot);
    m->add_item(new menu_action(name, action, (void*)(intptr_t)slot));
  }
  return m;
}

}  // namespace

menu* build_save_setup_menu()
{
  save_menu = slot_menu("Save Setup", save_action);
  return save_menu;
}

menu* build_recall_setup_menu()
{
  return slot_menu("Recall Setup", recall_action);
}
