// The input devices of a virtual board: found once each, touch screens recognised by their axes,
// raw records read and interpreted on the listener's thread, and the queue that loses nothing.

#include "input/input_event_handler.h"
#include "sim/virtual_input.h"
#include "tests/app/temp_dir.h"
#include "tests/util/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Silent feedback for the handler in the child process. The test declares it before the handler,
// so it is destroyed after it and the handler's pointer stays valid to the end.
class quiet_feedback : public input_feedback
{
 public:
  void beep_entry_rejected() override {}
};

// Waits for the next event, giving up after a few seconds.
event wait_event(input_event_handler& h)
{
  // The steady clock does not jump when the system time is set, so the limit stays a true 10
  // seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline)
  {
    // next_event() does not block: EVENT_NONE means the queue is empty at this moment, hence the
    // polling with a 2 ms sleep.
    event e = h.next_event();
    if (e.type != EVENT_NONE)
      return e;
    usleep(2000);
  }
  // A timeout is not reported here. The caller gets a zeroed event, and its own expectations have
  // to catch it.
  return event{};
}

// Writes a whole batch to a virtual device at once. A failed ASSERT_ leaves only this function, so
// the caller would go on to wait for events that never come.
void write_records(const std::string& device, const std::vector<input_event>& records)
{
  int fd = open((virtual_input_dir() + "/" + device).c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // A short write counts as a failure too, since the listener would be left with a gesture lacking
  // its closing SYN_REPORT.
  ASSERT_EQ(write(fd, records.data(), records.size() * sizeof(input_event)),
            (ssize_t)(records.size() * sizeof(input_event)));
  close(fd);
}

input_event record(uint16_t type, uint16_t code, int32_t value)
{
  input_event r{};
  r.type = type;
  r.code = code;
  r.value = value;
  return r;
}

// Gives each test its own board directory. The variable has to be set before a virtual device or a
// handler is created, and it is removed afterwards so that later tests do not find this board.
class input_board : public testing::Test
{
 protected:
  temp_dir dir;
  void SetUp() override { setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1); }
  void TearDown() override { unsetenv("QEV_BOARD_DIR"); }
};

}  // namespace

TEST(input_queue, empty_queue_answers_at_once_and_a_full_one_loses_nothing)
{
  input_event_handler h(800, 600, nullptr);  // no devices on a board without any
  EXPECT_EQ(h.next_event().type, EVENT_NONE);
  // These 31 events fit without waiting. They are queued by the same thread that later takes them,
  // so one more here would block with nobody left to make room.
  for (int i = 0; i < INPUT_QUEUE_SLOTS - 1; i++)
  {
    event e{};
    e.type = EVENT_WHEEL;
    e.value = i;
    h.queue_event(e);
  }
  // The 32nd waits on its thread until the main thread takes one.
  std::thread late([&] {
    event e{};
    e.type = EVENT_WHEEL;
    e.value = INPUT_QUEUE_SLOTS - 1;
    h.queue_event(e);
  });
  // Polls rather than calling next_event() directly, because the last event can enter only after
  // the first has been taken. The values 0 to 31 also prove that the order is kept.
  for (int i = 0; i < INPUT_QUEUE_SLOTS; i++)
  {
    event e = wait_event(h);
    EXPECT_EQ(e.type, EVENT_WHEEL);
    EXPECT_EQ(e.value, i);
  }
  // Joined before the last check, so that nothing can still be added to the queue when it is
  // expected to be empty.
  late.join();
  EXPECT_EQ(h.next_event().type, EVENT_NONE);
}

TEST_F(input_board, devices_are_found_once_and_their_records_become_events)
{
  ASSERT_TRUE(create_virtual_input("event0", VIRTUAL_INPUT_TOUCHSCREEN));
  ASSERT_TRUE(create_virtual_input("event1", VIRTUAL_INPUT_KEYBOARD));
  // The child prints what it saw and the parent checks the text, because an expectation failing in
  // another process would not reach this one's results.
  child_result r = run_in_child([] {
    quiet_feedback feedback;
    input_event_handler h(1920, 1080, &feedback);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Devices are picked up in the background, so no record is written until both listeners are
    // counted or the deadline has passed.
    while (h.listener_count < 2 && std::chrono::steady_clock::now() < deadline)
      usleep(5000);
    h.scan();  // a second scan adds nobody
    // A tap at the middle of the screen, then Q on the keyboard.
    write_records("event0", {record(EV_ABS, ABS_MT_SLOT, 0), record(EV_ABS, ABS_MT_TRACKING_ID, 5),
                             record(EV_ABS, ABS_MT_POSITION_X, VIRTUAL_TOUCH_MAX / 2),
                             record(EV_ABS, ABS_MT_POSITION_Y, VIRTUAL_TOUCH_MAX / 2),
                             record(EV_KEY, BTN_TOUCH, 1), record(EV_SYN, SYN_REPORT, 0),
                             record(EV_ABS, ABS_MT_TRACKING_ID, -1), record(EV_KEY, BTN_TOUCH, 0),
                             record(EV_SYN, SYN_REPORT, 0)});
    // The two initialisers run from left to right, so the first event taken is the press.
    event press = wait_event(h), release = wait_event(h);
    write_records("event1", {record(EV_KEY, KEY_Q, 1), record(EV_SYN, SYN_REPORT, 0)});
    event key = wait_event(h);
    printf("listeners %d\n", h.listener_count);
    printf("press %d at %d,%d; release %d; key %d '%c'\n", press.type, press.position[0].x,
           press.position[0].y, release.type, key.type, key.key_char);
    // Flushed by hand so the text reaches the parent however the child ends.
    fflush(stdout);
  });
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  EXPECT_NE(r.output.find("Found new input device \"/dev/input/event0\".\n"), std::string::npos);
  EXPECT_NE(r.output.find("Found new input device \"/dev/input/event1\".\n"), std::string::npos);
  size_t first = r.output.find("Found new input device \"/dev/input/event0\"");
  // The first and the last occurrence coincide, so the second scan did not announce the device
  // again.
  EXPECT_EQ(first, r.output.rfind("Found new input device \"/dev/input/event0\""));
  EXPECT_NE(r.output.find("Touchscreen ABS_MT_POSITION_X Properties\n  Value: 0\n  Min: 0\n  Max: "
                          "32767\nTouchscreen ABS_MT_POSITION_Y Properties\n"),
            std::string::npos)
      << r.output;
  // Only the touch screen prints its axes.
  EXPECT_EQ(r.output.find("Touchscreen ABS_MT_POSITION_X"),
            r.output.rfind("Touchscreen ABS_MT_POSITION_X"));
  EXPECT_NE(r.output.find("listeners 2\n"), std::string::npos) << r.output;
  // Half of 32767 is 16383 in whole numbers. 16383 × 1920 / 32767 = 959.97 and 16383 × 1080 /
  // 32767 = 539.98, both cut to 959 and 539.
  EXPECT_NE(r.output.find("press 2 at 959,539; release 5; key 7 'Q'\n"), std::string::npos)
      << r.output;
}

TEST_F(input_board, a_removed_device_is_reported_and_reopened_when_it_returns)
{
  ASSERT_TRUE(create_virtual_input("event3", VIRTUAL_INPUT_MOUSE));
  child_result r = run_in_child(
      [] {
        input_event_handler h(800, 600, nullptr);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (h.listener_count < 1 && std::chrono::steady_clock::now() < deadline)
          usleep(5000);
        unlink((virtual_input_dir() + "/event3").c_str());
        // The old descriptor must be seen closed before the device is created again. Otherwise the
        // next loop would end at once on the old one.
        while (h.listeners[0]->fd >= 0 && std::chrono::steady_clock::now() < deadline)
          usleep(5000);
        create_virtual_input("event3", VIRTUAL_INPUT_MOUSE);
        // A fresh deadline, because the first two waits may have used up most of the earlier one.
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
        while (h.listeners[0]->fd < 0 && std::chrono::steady_clock::now() < deadline)
          usleep(5000);
        write_records("event3", {record(EV_REL, REL_X, 7), record(EV_SYN, SYN_REPORT, 0)});
        event moved = wait_event(h);
        printf("moved %d to %d\n", moved.type, moved.position[0].x);
        fflush(stdout);
      },
      40);
  ASSERT_TRUE(r.exited_with(0)) << r.output;
  EXPECT_NE(r.output.find("Got poll error on device \"/dev/input/event3\".  Closing and "
                          "repeatedly trying to reopen it.\n"),
            std::string::npos)
      << r.output;
  // The mouse starts at 0, so a relative movement of 7 puts it at x 7.
  EXPECT_NE(r.output.find("moved 1 to 7\n"), std::string::npos) << r.output;
}
