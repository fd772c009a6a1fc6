#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>

#include "audio/beep_sound.h"
#include "util/runnable.h"

// Keeps the playback device fed without pause, with silence or with the beep asked for last,
// so a beep starts within one audio period of its request. One per process; its thread is the
// only user of the device.
class beep_manager : public runnable
{
 public:
  snd_pcm_t* pcm = nullptr;
  int32_t buffer_frames = 8192;
  int32_t period_frames = 4096;
  int32_t periods = 0;
  int16_t* silence = nullptr;  // owned: one period of zero frames
  std::atomic<beep_sound*> request{nullptr};
  const char* device;  // "hw:0,0" in the program
  // Beeps written to the device in full, for whoever wants to know that a sound went out.
  std::atomic<int32_t> beeps_played{0};

  // Starts the thread, which sets the device up (retrying every 100 ms while it fails).
  explicit beep_manager(const char* device);
  ~beep_manager() override;

  // Returns at once. A request made while a beep plays is dropped when that beep ends; one made
  // before the last request started replaces it.
  void play(beep_sound* sound);

  bool set_up();
  void run() override;

 private:
  std::atomic<bool> stopping{false};
  int32_t set_up_attempts = 0;
  int64_t audio_start_us = 0;  // time of day the written audio is counted from
  int64_t frames_written = 0;

  // Writes frames, repeating while the device is busy. False after a write error.
  bool write_frames(const int16_t* frames, int32_t count);
  void pace(int32_t count);
};

// The program's manager on "hw:0,0", created with its thread on first use.
beep_manager* beep_manager_instance();
// Tests: the manager beep_manager_instance returns from now on, instead of the one on "hw:0,0".
void use_beep_manager(beep_manager* manager);
