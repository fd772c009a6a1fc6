#pragma once
// What the input devices need from the display they serve: the rejected-entry sound for a finger
// that lands in the middle of a gesture. Called from the devices' own threads.

class input_feedback
{
 public:
  virtual void beep_entry_rejected() = 0;
  virtual ~input_feedback() = default;
};
