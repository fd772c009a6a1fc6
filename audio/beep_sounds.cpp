/*
 * Passes the process's beep manager pointers to sounds that live as long as the program. The
 * manager's thread reads the samples in place, so a set must not be recomputed while one of its
 * beeps may play.
 */
#include "audio/beep_sounds.h"

#include "audio/beep_manager.h"

// Only the accepted beep differs between the sets.
beep_set::beep_set(double accepted_amplitude)
{
  make_beep(&touch_recognized, 0.1, 400, 300);
  make_beep(&entry_accepted, accepted_amplitude, 800, 300);
  make_beep(&entry_rejected, 2.5, 50, 300);
}

beep_set local_display_beeps(0.2);
beep_set direct_beeps(0.5);

void beep_local_touch_recognized()
{
  beep_manager_instance()->play(&local_display_beeps.touch_recognized);
}

void beep_local_entry_accepted()
{
  beep_manager_instance()->play(&local_display_beeps.entry_accepted);
}

void beep_local_entry_rejected()
{
  beep_manager_instance()->play(&local_display_beeps.entry_rejected);
}

void beep_direct_touch_recognized()
{
  beep_manager_instance()->play(&direct_beeps.touch_recognized);
}

void beep_direct_entry_accepted()
{
  beep_manager_instance()->play(&direct_beeps.entry_accepted);
}

void beep_direct_entry_rejected()
{
  beep_manager_instance()->play(&direct_beeps.entry_rejected);
}
