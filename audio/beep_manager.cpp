#include "audio/beep_manager.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static int64_t now_us()
{
  timeval t;
  gettimeofday(&t, nullptr);
  return (int64_t)t.tv_sec * 1000000 + t.tv_usec;
}

// ALSA's own library messages repeat ours on standard error every retry; ours are the report.
static void quiet_alsa_library(const char*, int, const char*, int, const char*, ...) {}

beep_manager::beep_manager(const char* device_name) : device(device_name)
{
  snd_lib_error_set_handler(quiet_alsa_library);
  start();
}

beep_manager::~beep_manager()
{
  stopping = true;
  stop_thread();
  if (pcm)
  {
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    pcm = nullptr;
  }
  snd_config_update_free_global();
  delete[] silence;
}

void beep_manager::play(beep_sound* sound)
{
  request.store(sound);
}

// ALSA reads HOME for the user's configuration while it sets up; the board's service has none
// that fits, so the set-up runs with "/tmp" and HOME is put back afterwards.
class home_for_alsa
{
 public:
  home_for_alsa()
  {
    const char* home = getenv("HOME");
    had_home = home != nullptr;
    if (had_home)
      saved = home;
    setenv("HOME", "/tmp", 1);
  }
  ~home_for_alsa()
  {
    if (had_home)
      setenv("HOME", saved.c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  bool had_home;
  std::string saved;
};

bool beep_manager::set_up()
{
  buffer_frames = 8192;
  period_frames = 4096;
  // A beep asked for while the device was missing or failing is dropped here; one asked for
  // during the first attempt (the program makes its manager at its first beep) is kept.
  if (set_up_attempts++ > 0)
    request.store(nullptr);
  home_for_alsa home;

  if (pcm)
  {
    snd_pcm_close(pcm);
    pcm = nullptr;
  }
  int err = snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0)
  {
    printf("Audio open error: %s\n", snd_strerror(err));
    pcm = nullptr;
    return false;
  }

  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0)
  {
    printf("Broken configuration for playback (no configurations available): %s\n",
           snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
  {
    printf("Audio hardware interleaved parameter setting error: %s\n", snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
  {
    printf("Audio hardware S16 format parameter setting error: %s\n", snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_hw_params_set_channels(pcm, hw, 2)) < 0)
  {
    printf("Audio channel count %d not available for playbacks: %s\n", 2, snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_hw_params_set_rate(pcm, hw, BEEP_SAMPLE_RATE, 0)) < 0)
  {
    printf("Audio sample rate %dHz not available for playback: %s\n", BEEP_SAMPLE_RATE,
           snd_strerror(err));
    return false;
  }
  snd_pcm_uframes_t requested_buffer = 4096;
  snd_pcm_uframes_t buffer = requested_buffer;
  if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0)
  {
    printf("Audio error setting buffer length %ld for playback: %s\n", (long)requested_buffer,
           snd_strerror(err));
    return false;
  }
  if (buffer != requested_buffer)
    printf("Audio set buffer size %ld for playback when %ld was requested: Status %s\n",
           (long)buffer, (long)requested_buffer, snd_strerror(err));
  unsigned int requested_periods = 2;
  unsigned int granted_periods = requested_periods;
  int direction = 0;
  if ((err = snd_pcm_hw_params_set_periods_near(pcm, hw, &granted_periods, &direction)) < 0)
  {
    printf("Audio error setting num periods %d for playback: %s\n", (int)requested_periods,
           snd_strerror(err));
    return false;
  }
  if (granted_periods != requested_periods)
    printf("Audio set num_periods %ld for playback when %ld was requested: Status %s\n",
           (long)granted_periods, (long)requested_periods, snd_strerror(err));

  buffer_frames = (int32_t)buffer;
  periods = (int32_t)granted_periods;
  period_frames = buffer_frames / periods;
  if (period_frames * periods != buffer_frames)
  {
    printf("Audio setup error.  Period length %d doesn't evenly divide buffer length %d.\n",
           period_frames, buffer_frames);
    return false;
  }
  printf("Audio buffer length is %ld, evenly divided into %ld periods.\n", (long)buffer_frames,
         (long)periods);
  if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
  {
    printf("Audio unable to set hw params for playback: %s\n", snd_strerror(err));
    return false;
  }

  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0)
  {
    printf("Audio: Unable to determine current swparams for playback: %s\n", snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer_frames)) < 0)
  {
    printf("Audio: Unable to set start threshold mode for playback: %s\n", snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_sw_params_set_avail_min(pcm, sw, period_frames)) < 0)
  {
    printf("Audio: Unable to set avail min for playback: %s\n", snd_strerror(err));
    return false;
  }
  if ((err = snd_pcm_sw_params(pcm, sw)) < 0)
  {
    printf("Unable to set sw params for playback: %s\n", snd_strerror(err));
    return false;
  }

  delete[] silence;
  silence = new int16_t[2 * period_frames]();
  audio_start_us = now_us();
  frames_written = 0;
  return true;
}

// A sound card's blocking writes keep the loop at the pace of its clock. A sink that takes
// everything at once (ALSA's null device, a file) would let the loop spin a core and play beeps
// in no time; so the loop never runs more than one buffer ahead of the time of day.
void beep_manager::pace(int32_t count)
{
  frames_written += count;
  int64_t ahead_us = frames_written * 1000000 / BEEP_SAMPLE_RATE - (now_us() - audio_start_us);
  int64_t buffer_us = (int64_t)buffer_frames * 1000000 / BEEP_SAMPLE_RATE;
  if (ahead_us > buffer_us)
    usleep((useconds_t)(ahead_us - buffer_us));
  else if (ahead_us < -buffer_us)
  {
    // Behind (an underrun, a stalled device): count from now, so no burst follows.
    audio_start_us = now_us();
    frames_written = 0;
  }
}

bool beep_manager::write_frames(const int16_t* frames, int32_t count)
{
  while (count > 0 && !stopping)
  {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames, count);
    if (n == -EAGAIN)
      continue;
    if (n < 0)
    {
      printf("Audio error sending data: %s\n", snd_strerror((int)n));
      snd_pcm_recover(pcm, (int)n, 1);
      return false;
    }
    pace((int32_t)n);
    frames += 2 * n;
    count -= (int32_t)n;
  }
  return true;
}

void beep_manager::run()
{
  // The destructor ends the loop through `stopping`; a cancel inside ALSA could leave its locks
  // held.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  while (!stopping)
  {
    while (!stopping && !set_up())
      usleep(100000);
    int errors = 0;
    while (!stopping && errors < 12)
    {
      bool ok = true;
      beep_sound* sound = request.load();
      if (sound)
      {
        for (int32_t done = 0; ok && done < sound->frames; done += period_frames)
        {
          int32_t chunk = sound->frames - done;
          if (chunk > period_frames)
            chunk = period_frames;
          ok = write_frames(sound->samples + 2 * done, chunk);
        }
        // Requests made while it played are dropped with it; one that failed is abandoned.
        request.store(nullptr);
        if (ok)
          beeps_played++;
      }
      if (ok)
        ok = write_frames(silence, period_frames);
      errors = ok ? 0 : errors + 1;
    }
  }
}

static std::atomic<beep_manager*> chosen_instance{nullptr};

void use_beep_manager(beep_manager* manager)
{
  chosen_instance.store(manager);
}

beep_manager* beep_manager_instance()
{
  if (beep_manager* chosen = chosen_instance.load())
    return chosen;
  static beep_manager* instance = new beep_manager("hw:0,0");
  return instance;
}
