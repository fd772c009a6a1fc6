#include "platform/device_memory.h"
#include "platform/device_memory_loads.h"
#include "sim/virtual_bus_counts.h"

namespace {

// The counters live in the virtual board, where a benchmark outside the program reads them too.
virtual_bus_counts& counters()
{
  static virtual_bus_counts* c = map_virtual_bus_counts();
  return *c;
}

// Only the main thread reads the fabric: a plain load and store, no locked add, keeps the count
// cheap (a count made by two threads at once could be lost).
void add(std::atomic<uint64_t>& counter, size_t n)
{
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

void note_read(int width, size_t n)
{
  add(counters().reads[width], n);
}

}  // namespace

void read_device_words(uint32_t* to, const volatile uint32_t* from, size_t count)
{
  copy_device_words(to, from, count, note_read);
}

void read_device_halfwords(uint16_t* to, const volatile uint16_t* from, size_t count)
{
  copy_device_halfwords(to, from, count, note_read);
}

uint32_t read_device_register(const volatile uint32_t* at)
{
  note_read(1, 1);
  return *at;
}

void write_device_register(volatile uint32_t* at, uint32_t value)
{
  add(counters().writes[1], 1);
  *at = value;
}

device_bus_counts device_bus_counted()
{
  device_bus_counts d{};
  for (int w = 0; w < DEVICE_BUS_WIDTHS; w++)
  {
    d.reads[w] = counters().reads[w].load(std::memory_order_relaxed);
    d.writes[w] = counters().writes[w].load(std::memory_order_relaxed);
  }
  return d;
}
