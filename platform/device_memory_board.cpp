/*
 * Board form of the device reads: the copy loops shared with the host run with a callback that
 * discards its arguments, so tallying adds no work to a transfer.
 */
#include "platform/device_memory.h"
#include "platform/device_memory_loads.h"

namespace {

constexpr auto uncounted = [](int, size_t) {
};

}  // namespace

void read_device_words(uint32_t* to, const volatile uint32_t* from, size_t count)
{
  copy_device_words(to, from, count, uncounted);
}

void read_device_halfwords(uint16_t* to, const volatile uint16_t* from, size_t count)
{
  copy_device_halfwords(to, from, count, uncounted);
}

uint32_t read_device_register(const volatile uint32_t* at)
{
  return *at;
}

void write_device_register(volatile uint32_t* at, uint32_t value)
{
  *at = value;
}

device_bus_counts device_bus_counted()
{
  // Value-initialised, so each width reports zero.
  return {};
}
