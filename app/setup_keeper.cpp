#include "app/setup_keeper.h"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <deque>
#include <string>

#include "app/setup_capture.h"
#include "app/setup_restore.h"
#include "display/displays.h"
#include "platform/state_location.h"
#include "setup_file/saved_setup.h"
#include "setup_file/setup_file_io.h"
#include "util/main_loop_wake.h"
#include "util/runnable.h"

namespace {

constexpr double CHECK_INTERVAL_S = 0.25;

struct write_job
{
  std::string path;
  std::string text;
};

// Writes what it is handed, oldest first; a newer state replaces a state still waiting.
class setup_writer : public runnable
{
 public:
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
  pthread_cond_t idle = PTHREAD_COND_INITIALIZER;
  std::deque<write_job> jobs;
  bool writing = false;  // the thread writes a job it has taken, outside the lock

  setup_writer() { start(); }

  void hand(const std::string& path, const std::string& text)
  {
    pthread_mutex_lock(&lock);
    bool replaced = false;
    for (write_job& j : jobs)
      if (j.path == path)
      {
        j.text = text;
        replaced = true;
      }
    if (!replaced)
      jobs.push_back({path, text});
    pthread_cond_signal(&wake);
    pthread_mutex_unlock(&lock);
  }

  // Once the thread's own write is done, so an older text never lands after a newer one.
  void write_all_now()
  {
    pthread_mutex_lock(&lock);
    while (writing)
      pthread_cond_wait(&idle, &lock);
    while (!jobs.empty())
    {
      write(jobs.front());
      jobs.pop_front();
    }
    pthread_mutex_unlock(&lock);
  }

  void run() override
  {
    pthread_mutex_lock(&lock);
    for (;;)
    {
      while (jobs.empty())
        pthread_cond_wait(&wake, &lock);
      write_job j = jobs.front();
      jobs.pop_front();
      writing = true;
      pthread_mutex_unlock(&lock);
      write(j);
      pthread_mutex_lock(&lock);
      writing = false;
      pthread_cond_broadcast(&idle);
      main_loop_wake_signal();
    }
  }

 private:
  static void write(const write_job& j)
  {
    std::string error;
    if (!write_file_atomically(j.path.c_str(), j.text, &error))
    {
      printf("Could not write the setup to \"%s\": %s.\n", j.path.c_str(), error.c_str());
      fflush(stdout);
    }
  }
};

setup_writer* writer = nullptr;
std::string last_handed;  // the state file's text as last handed to the writer
double next_check = 0;
int64_t woken_at_check = 0;  // the loop's signalled wakes at the last check

double now_s()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string slot_path(int slot)
{
  return std::string(setup_state_directory()) + "/saved-setup-" + std::to_string(slot) + ".setup";
}

// Reads and checks a setup file; a file that cannot be used is reported and set aside.
bool load_setup_file(const char* path, const char* consequence, saved_setup* setup)
{
  std::string text, error;
  file_read_result r = read_setup_text(path, &text, &error);
  if (r == file_read_result::missing)
    return false;
  if (r == file_read_result::read && read_saved_setup(text, setup, &error) &&
      check_setup(*setup, &error))
    return true;
  std::string aside;
  if (set_file_aside(path, &aside))
    printf("Setup file \"%s\" cannot be used (%s); it is kept as \"%s\" and %s.\n", path,
           error.c_str(), aside.c_str(), consequence);
  else
    printf("Setup file \"%s\" cannot be used (%s) nor set aside; %s.\n", path, error.c_str(),
           consequence);
  fflush(stdout);
  return false;
}

}  // namespace

const char* setup_state_path()
{
  static std::string path;
  path = std::string(setup_state_directory()) + "/qevapp.setup";
  return path.c_str();
}

bool restore_setup_from(const char* path)
{
  remove_stale_temporaries(path);
  saved_setup setup;
  if (!load_setup_file(path, "the program starts with defaults", &setup))
    return false;
  apply_setup(setup);
  printf("Setup restored from \"%s\": %d graph(s), graphs %s.\n", path, (int)setup.graphs.size(),
         setup.graphs_running ? "running" : "stopped");
  fflush(stdout);
  return true;
}

void restore_setup_at_start()
{
  pthread_mutex_lock(&the_displays->lock);
  restore_setup_from(setup_state_path());
  last_handed = write_saved_setup(capture_setup());
  pthread_mutex_unlock(&the_displays->lock);
  writer = new setup_writer;
  next_check = now_s() + CHECK_INTERVAL_S;
}

void keep_setup()
{
  if (!writer)
    return;
  // The setup changes by what wakes the loop (input, browsers, remote commands): only after such
  // a wake is a check due at its time; otherwise the next pass, whenever, makes it.
  const int64_t woken = main_loop_wakes().signalled;
  const double now = now_s();
  if (now < next_check)
  {
    if (woken != woken_at_check)
      main_loop_wake_within((int64_t)((next_check - now) * 1e6) + 1);
    return;
  }
  next_check = now + CHECK_INTERVAL_S;
  woken_at_check = woken;
  pthread_mutex_lock(&the_displays->lock);
  std::string text = write_saved_setup(capture_setup());
  pthread_mutex_unlock(&the_displays->lock);
  if (text == last_handed)
    return;
  last_handed = text;
  writer->hand(setup_state_path(), text);
}

void write_setup_now()
{
  if (!writer)
    return;
  std::string text = write_saved_setup(capture_setup());
  if (text != last_handed)
  {
    last_handed = text;
    writer->hand(setup_state_path(), text);
  }
  writer->write_all_now();
}

bool save_setup_to_slot(int slot)
{
  if (!writer || slot < 1 || slot > SETUP_SLOTS)
    return false;
  writer->hand(slot_path(slot), write_saved_setup(capture_setup()));
  printf("Setup saved as \"Setup %d\".\n", slot);
  fflush(stdout);
  return true;
}

bool recall_setup_from_slot(int slot)
{
  if (slot < 1 || slot > SETUP_SLOTS)
    return false;
  std::string path = slot_path(slot);
  // The slot may still be on its way to the disk.
  if (writer)
    writer->write_all_now();
  saved_setup setup;
  if (!load_setup_file(path.c_str(), "the setup stays as it is", &setup))
  {
    printf("Setup %d holds no setup to recall.\n", slot);
    fflush(stdout);
    return false;
  }
  apply_setup(setup);
  printf("Setup %d recalled: %d graph(s).\n", slot, (int)setup.graphs.size());
  fflush(stdout);
  return true;
}
