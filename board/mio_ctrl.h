#pragma once

#include <cstdint>
#include <sys/types.h>

// System V IPC key of the pin lock; both board programs use it.
constexpr key_t MIO_LOCK_KEY = (key_t)0xF1B2349Cu;

// Bit helpers on a memory-mapped register.
inline void set_bit(volatile uint32_t* reg, int bit)
{
  *reg = *reg | (1u << bit);
}
inline void clear_bit(volatile uint32_t* reg, int bit)
{
  *reg = *reg & ~(1u << bit);
}
inline int get_bit(volatile uint32_t* reg, int bit)
{
  return (*reg >> bit) & 1;
}

// The processor's multiplexed I/O pins driven as GPIO, and the process-wide pin lock: a semaphore
// set whose existence is the lock.
class mio_ctrl
{
 public:
  volatile uint32_t* iou;   // one word per MIO pin 0-77
  volatile uint32_t* gpio;  // GPIO controller
  int32_t lock_id;
  int32_t lock_count;

  mio_ctrl();
  ~mio_ctrl();
  mio_ctrl(const mio_ctrl&) = delete;
  mio_ctrl& operator=(const mio_ctrl&) = delete;

  void lock();
  void unlock();
  void force_free_lock();

  int get_MIO_value(int n);
  void set_MIO_value(int n, int value);
  void set_MIO_to_GPIO_input(int n);
  void set_MIO_to_GPIO_output(int n);
  void print_MIO_selections();
};

// Register map of the blocks mio_ctrl maps.
constexpr uint32_t MIO_IOU_ADDRESS = 0xFF180000;
constexpr uint32_t MIO_IOU_LENGTH = 312;
constexpr uint32_t MIO_GPIO_ADDRESS = 0xFF0A0000;
constexpr uint32_t MIO_GPIO_LENGTH = 872;
constexpr int MIO_PIN_COUNT = 78;
