/*
 * Builds two menus with one entry per slot. The slot number travels as the entry's void pointer
 * argument, and the callbacks turn it back into an int, save or recall that slot and beep the
 * outcome.
 */
#include "app/setup_slots.h"

#include <cstdint>
#include <cstdio>

#include "app/setup_keeper.h"
#include "toolkit/display.h"
#include "toolkit/widgets/menu.h"

namespace {

void save_action(menu_action* entry, int selected, void* argument)
{
  // Any other value of selected leaves the slot alone and makes no sound.
  if (selected != 1)
    return;
  display* d = entry->get_display();
  bool saved = save_setup_to_slot((int)(intptr_t)argument);
  if (d)
    saved ? d->beep_entry_accepted() : d->beep_entry_rejected();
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
  return slot_menu("Save Setup", save_action);
}

menu* build_recall_setup_menu()
{
  return slot_menu("Recall Setup", recall_action);
}
