/*
 * Turns touch and pointer devices under /dev/input into one queue of events. The handler's thread
 * rescans the directory and creates a listener for each device path it does not have yet. Each
 * listener's thread reads raw input, has it interpreted, and passes the resulting events to the
 * handler's ring buffer. Readers take them out with next_event, which does not wait for input,
 * while a listener that finds the ring full waits for a free slot. One mutex guards the ring and
 * its two indices.
 */
#include "input/input_event_handler.h"

#include "platform/evdev_devices.h"
#include "util/exit_status.h"
#include "util/main_loop_wake.h"

#include <dirent.h>
#include <sys/time.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Microseconds of wall-clock time: 2 s and 5 µs give 2000005. The cast comes before the
// multiplication so that the product is 64 bits wide.
static int64_t time_of_day_us()
{
  timeval tv;
  gettimeofday(&tv, nullptr);
  return (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}

// ---- listener ----

input_event_listener::input_event_listener(const char* path, int width, int height,
                                           input_event_handler* handler)
    : input_interpretation(width, height), path(strdup(path)), handler(handler)
{
  // Set before the device is opened, because open_device replaces the ranges only when the device
  // reports both axes.
  x_range = y_range = 32768;
  open_device();
  start();
}

input_event_listener::~input_event_listener()
{
  // The thread uses both fd and path, so it is stopped before either is released.
  stop_thread();
  close_device();
  free(path);
}

static void print_axis(const char* name, const input_absinfo& a)
{
  printf("Touchscreen %s Properties\n", name);
  printf("  %s: %d\n", "Value", a.value);
  printf("  %s: %d\n", "Min", a.minimum);
  printf("  %s: %d\n", "Max", a.maximum);
  if (a.fuzz)
    printf("  %s: %d\n", "Fuzz", a.fuzz);
  if (a.flat)
    printf("  %s: %d\n", "Flat", a.flat);
  if (a.resolution)
    printf("  %s: %d\n", "Resolution", a.resolution);
}

void input_event_listener::open_device()
{
  reset();
  fd = evdev_open(path);
  if (fd < 0)
  {
    printf("Error opening device \"%s\".\n", path);
    fd = -1;
    return;
  }
  // A device that cannot be grabbed counts as not opened: fd goes back to -1, which keeps the
  // reopen loop in run trying.
  if (evdev_grab(fd) != 0)
  {
    printf("Error grabbing input device \"%s\".\n", path);
    evdev_close(fd);
    fd = -1;
    return;
  }
  input_absinfo ax{}, ay{};
  // Both axes must report a nonzero maximum, otherwise the earlier minimums and ranges stay. An
  // axis from 100 to 4100 gives a minimum of 100 and a range of 4000.
  if (evdev_absolute_axis(fd, ABS_MT_POSITION_X, &ax) == 0 &&
      evdev_absolute_axis(fd, ABS_MT_POSITION_Y, &ay) == 0 && ax.maximum != 0 && ay.maximum != 0)
  {
    print_axis("ABS_MT_POSITION_X", ax);
    print_axis("ABS_MT_POSITION_Y", ay);
    x_min = ax.minimum;
    x_range = ax.maximum - ax.minimum;
    y_min = ay.minimum;
    y_range = ay.maximum - ay.minimum;
  }
}

void input_event_listener::close_device()
{
  if (fd >= 0)
    evdev_close(fd);
  fd = -1;
}

void input_event_listener::send(const event& e)
{
  handler->queue_event(e);
}

void input_event_listener::reject()
{
  if (handler->owner)
    handler->owner->beep_entry_rejected();
}

void input_event_listener::run()
{
  for (;;)
  {
    int ready = evdev_poll(fd, 0);
    if (ready & (POLLERR | POLLHUP | POLLNVAL))
    {
      printf("Got poll error on device \"%s\".  Closing and repeatedly trying to reopen it.\n",
             path);
      close_device();
      while (fd < 0)
      {
        sleep(INPUT_REOPEN_SECONDS);
        open_device();
      }
      continue;
    }
    // Timers run only when no input is waiting, so an event that has already arrived is
    // interpreted before they are.
    if (!(ready & POLLIN))
      run_timers(time_of_day_us());
    if (!(evdev_poll(fd, 50) & POLLIN))
      continue;
    input_event raw;
    ssize_t n = read(fd, &raw, sizeof raw);
    if (n < 1)
    {
      printf("read error in input_event_listener().\n");
      fflush(stdout);
      exit(EXIT_ENVIRONMENT_FAILURE);
    }
    interpret(raw.type, raw.code, raw.value, time_of_day_us());
  }
}

// ---- handler ----

input_event_handler::input_event_handler(int width, int height, input_feedback* owner)
    : width(width), height(height), owner(owner)
{
  for (event& e : queue)
    e.type = EVENT_NONE;
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&condition, nullptr);
  // Started last, since the scan creates listeners that may queue events at once and need the
  // mutex and condition.
  start();
}

input_event_handler::~input_event_handler()
{
  // The scanning thread goes first, so the list of listeners no longer changes.
  stop_thread();
  // Listeners lock the mutex in queue_event, so they go before it is destroyed.
  for (int i = 0; i < listener_count; i++)
    delete listeners[i];
  listener_count = 0;
  pthread_cond_broadcast(&condition);
  pthread_cond_destroy(&condition);
  pthread_mutex_destroy(&mutex);
}

event input_event_handler::next_event()
{
  event e{};
  e.type = EVENT_NONE;
  pthread_mutex_lock(&mutex);
  // Equal indices mean an empty ring; the caller then gets EVENT_NONE.
  if (read_index != write_index)
  {
    e = queue[read_index];
    read_index = (read_index + 1) % INPUT_QUEUE_SLOTS;
  }
  pthread_cond_signal(&condition);
  pthread_mutex_unlock(&mutex);
  return e;
}

static void unlock_mutex(void* m)
{
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m));
}

void input_event_handler::queue_event(const event& e)
{
  pthread_mutex_lock(&mutex);
  // A listener stopped while it waits here must not leave the queue locked.
  pthread_cleanup_push(unlock_mutex, &mutex);
  // One slot always stays empty to tell full from empty. With 8 slots, write 7 and read 0 would be
  // full, holding 7 events.
  while ((write_index + 1) % INPUT_QUEUE_SLOTS == read_index)
    pthread_cond_wait(&condition, &mutex);
  queue[write_index] = e;
  write_index = (write_index + 1) % INPUT_QUEUE_SLOTS;
  pthread_cond_signal(&condition);
  // The argument 1 runs unlock_mutex here too, so this is also the normal unlock.
  pthread_cleanup_pop(1);
  main_loop_wake_signal();
}

void input_event_handler::scan()
{
  DIR* dir = evdev_open_directory();
  if (!dir)
  {
    printf("Can't search directory \"/dev/input\".\n");
    return;
  }
  while (dirent* entry = readdir(dir))
  {
    if (strncmp(entry->d_name, "event", 5) != 0)
      continue;
    if (listener_count == MAX_INPUT_LISTENERS)
      break;
    char device[120];
    snprintf(device, sizeof device, "/dev/input/%.100s", entry->d_name);
    bool known = false;
    // A listener stays listed while its device is gone and reopens the path itself, so a returning
    // device gets no second one.
    for (int i = 0; i < listener_count; i++)
      if (strcmp(listeners[i]->path, device) == 0)
        known = true;
    if (known)
      continue;
    printf("Found new input device \"%s\".\n", device);
    listeners[listener_count] = new input_event_listener(device, width, height, this);
    listener_count++;
  }
  closedir(dir);
}

void input_event_handler::run()
{
  for (;;)
  {
    scan();
    fflush(stdout);
    sleep(INPUT_SCAN_SECONDS);
  }
}
