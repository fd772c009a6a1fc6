#include "app/setup_keeper.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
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
// How long "Restart" waits for the setup to reach the disk (a card that hangs must not keep the
// program from restarting; the old file stays whole).
constexpr double RESTART_WRITE_WAIT_S = 3;

struct write_job
{
  std::string path;
  std::string text;
  int slot;     // 0: the state file; else a saved setup, whose answer the main loop gives
  int answers;  // saves of the slot this write answers (a newer text replaces a waiting one)
};

struct write_result
{
  int slot;
  bool written;
  std::string error;
};

// Writes what it is handed, oldest first; a newer text for a file replaces one still waiting.
// Nothing on the main thread writes or waits for a disk but "Restart", which must leave its
// setup behind.
class setup_writer : public runnable
{
 public:
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
  pthread_cond_t idle;
  std::deque<write_job> jobs;
  bool writing = false;  // the thread writes `current` outside the lock
  write_job current;
  std::deque<write_result> results;  // of saved setups, for the main loop
  std::atomic<bool> has_results{false};

  setup_writer()
  {
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    pthread_cond_init(&idle, &a);
    pthread_condattr_destroy(&a);
    start();
  }

  void hand(const std::string& path, const std::string& text, int slot)
  {
    pthread_mutex_lock(&lock);
    bool replaced = false;
    for (write_job& j : jobs)
      if (j.path == path)
      {
        j.text = text;
        j.answers++;
        replaced = true;
      }
    if (!replaced)
      jobs.push_back({path, text, slot, 1});
    pthread_cond_signal(&wake);
    pthread_mutex_unlock(&lock);
  }

  // The newest text handed for path that may not be on the disk yet.
  bool text_on_its_way(const std::string& path, std::string* text)
  {
    pthread_mutex_lock(&lock);
    bool found = false;
    for (const write_job& j : jobs)
      if (j.path == path)
      {
        *text = j.text;
        found = true;
      }
    if (!found && writing && current.path == path)
    {
      *text = current.text;
      found = true;
    }
    pthread_mutex_unlock(&lock);
    return found;
  }

  // Until everything handed is on the disk, or seconds have passed; true when it is.
  bool wait_until_written(double seconds)
  {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += (time_t)seconds;
    until.tv_nsec += (long)((seconds - (time_t)seconds) * 1e9);
    if (until.tv_nsec >= 1000000000)
    {
      until.tv_sec++;
      until.tv_nsec -= 1000000000;
    }
    pthread_mutex_lock(&lock);
    int r = 0;
    while ((writing || !jobs.empty()) && r == 0)
      r = pthread_cond_timedwait(&idle, &lock, &until);
    bool done = !writing && jobs.empty();
    pthread_mutex_unlock(&lock);
    return done;
  }

  bool take_result(write_result* out)
  {
    pthread_mutex_lock(&lock);
    bool any = !results.empty();
    if (any)
    {
      *out = results.front();
      results.pop_front();
    }
    has_results = !results.empty();
    pthread_mutex_unlock(&lock);
    return any;
  }

  void run() override
  {
    pthread_mutex_lock(&lock);
    for (;;)
    {
      while (jobs.empty())
        pthread_cond_wait(&wake, &lock);
      current = jobs.front();
      jobs.pop_front();
      writing = true;
      pthread_mutex_unlock(&lock);
      std::string error;
      bool written = write_file_atomically(current.path.c_str(), current.text, &error);
      if (!written && !current.slot)
      {
        printf("Could not write the setup to \"%s\": %s.\n", current.path.c_str(), error.c_str());
        fflush(stdout);
      }
      pthread_mutex_lock(&lock);
      for (int k = 0; current.slot && k < current.answers; k++)
        results.push_back({current.slot, written, error});
      has_results = !results.empty();
      writing = false;
      pthread_cond_broadcast(&idle);
      main_loop_wake_signal();
    }
  }
};

setup_writer* writer = nullptr;
std::string last_handed;  // the state file's text as last handed to the writer
double next_check = 0;
int64_t woken_at_check = 0;  // the loop's signalled wakes at the last check

// The monotonic clock keeps the check interval right when the system time is set.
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

// Checks a setup file's text; a file that cannot be used is reported and set aside.
bool load_setup_text(const char* path, file_read_result r, const std::string& text,
                     std::string error, const char* consequence, saved_setup* setup)
{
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

bool load_setup_file(const char* path, const char* consequence, saved_setup* setup)
{
  std::string text, error;
  file_read_result r = read_setup_text(path, &text, &error);
  return load_setup_text(path, r, text, error, consequence, setup);
}

setup_saved_answer save_answer = nullptr;

}  // namespace

const char* setup_state_path()
{
  // Static so that the returned pointer outlives the call. The next call assigns the string again,
  // so a pointer from an earlier call must not be kept.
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

void start_setup_writer()
{
  if (!writer)
    writer = new setup_writer;
}

void restore_setup_at_start()
{
  pthread_mutex_lock(&the_displays->lock);
  restore_setup_from(setup_state_path());
  last_handed = write_saved_setup(capture_setup());
  pthread_mutex_unlock(&the_displays->lock);
  start_setup_writer();
  next_check = now_s() + CHECK_INTERVAL_S;
}

void answer_saved_setups()
{
  write_result r;
  while (writer && writer->take_result(&r))
    if (save_answer)
      save_answer(r.slot, r.written, r.error.c_str());
}

void keep_setup()
{
  if (!writer)
    return;
  // The setup changes by what wakes the loop (input, browsers, remote commands): only after such
  // a wake is a check due at its time; otherwise the next pass, whenever, makes it. Answers of
  // the writer are taken whenever they are there.
  const int64_t woken = main_loop_wakes().signalled;
  const double now = now_s();
  const bool due = now >= next_check;
  if (!due)
  {
    if (woken != woken_at_check)
      main_loop_wake_within((int64_t)((next_check - now) * 1e6) + 1);
    if (!writer->has_results)
      return;
  }
  pthread_mutex_lock(&the_displays->lock);
  answer_saved_setups();
  std::string text;
  if (due)
    text = write_saved_setup(capture_setup());
  pthread_mutex_unlock(&the_displays->lock);
  if (!due)
    return;
  next_check = now + CHECK_INTERVAL_S;
  woken_at_check = woken;
  if (text == last_handed)
    return;
  last_handed = text;
  writer->hand(setup_state_path(), text, 0);
}

void write_setup_now()
{
  if (!writer)
    return;
  std::string text = write_saved_setup(capture_setup());
  if (text != last_handed)
  {
    last_handed = text;
    writer->hand(setup_state_path(), text, 0);
  }
  if (!writer->wait_until_written(RESTART_WRITE_WAIT_S))
  {
    printf("The setup is not on the disk after %.0f s; the program goes on without it.\n",
           RESTART_WRITE_WAIT_S);
    fflush(stdout);
  }
}

bool save_setup_to_slot(int slot, setup_saved_answer answer)
{
  if (!writer || slot < 1 || slot > SETUP_SLOTS)
    return false;
  save_answer = answer;
  writer->hand(slot_path(slot), write_saved_setup(capture_setup()), slot);
  return true;
}

bool recall_setup_from_slot(int slot)
{
  if (slot < 1 || slot > SETUP_SLOTS)
    return false;
  std::string path = slot_path(slot), text, error;
  // A slot still on its way to the disk is taken as it was handed: the recall waits for no disk.
  file_read_result r = writer && writer->text_on_its_way(path, &text)
                           ? file_read_result::read
                           : read_setup_text(path.c_str(), &text, &error);
  saved_setup setup;
  if (!load_setup_text(path.c_str(), r, text, error, "the setup stays as it is", &setup))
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
