#pragma once
// The local display's input devices: one thread looks for evdev devices every 5 seconds and
// gives each its own listener thread; the listeners put the events they interpret into one
// 32-slot queue, from which the display takes them on the main thread.

#include <pthread.h>

#include "input/input_feedback.h"
#include "input/input_interpretation.h"
#include "util/runnable.h"

constexpr int MAX_INPUT_LISTENERS = 32;
constexpr int INPUT_QUEUE_SLOTS = 32;
constexpr int INPUT_SCAN_SECONDS = 5;
constexpr int INPUT_REOPEN_SECONDS = 5;

class input_event_handler;

class input_event_listener : public runnable, public input_interpretation
{
 public:
  char* path;  // owned
  int fd = -1;
  input_event_handler* handler;

  input_event_listener(const char* path, int width, int height, input_event_handler* handler);
  ~input_event_listener() override;

  // Opens (or reopens) the device: grab, and the touch span when it is a multi-touch screen.
  void open_device();
  void close_device();
  void run() override;

 protected:
  void send(const event& e) override;
  void reject() override;
};

class input_event_handler : public runnable
{
 public:
  input_event_listener* listeners[MAX_INPUT_LISTENERS] = {};
  int listener_count = 0;
  int32_t width, height;
  input_feedback* owner;
  pthread_mutex_t mutex;
  pthread_cond_t condition;
  event queue[INPUT_QUEUE_SLOTS];
  int32_t write_index = 0, read_index = 0;

  input_event_handler(int width, int height, input_feedback* owner);
  ~input_event_handler() override;

  // Main thread: the oldest waiting event, or one of type EVENT_NONE; never waits.
  event next_event();
  // Listener threads: waits while the queue is full, so no event is lost.
  void queue_event(const event& e);
  // Adds listeners for devices not seen before.
  void scan();
  void run() override;
};
