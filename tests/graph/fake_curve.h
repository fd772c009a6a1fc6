#pragma once
// Until the curve classes land: the curve interface a graph reads, and a curve
// over a vector that counts what the graph asks of it.

#include <cmath>
#include <cstdint>
#include <vector>

class graph;

template <class T>
class base_data
{
 public:
  bool owns_values = false;
  bool direct_access = true;
  int32_t num_points = 0;
  int32_t slot_size = 1;
  int32_t points_per_slot = 1;
  graph* graph_window = nullptr;
  T* values = nullptr;

  virtual T value(int i) { return values[i % points_per_slot + i / points_per_slot * slot_size]; }
  virtual void hook() {}
  virtual void acquire() {}
  virtual void reset() {}
  virtual void process() {}
  virtual void get_y_range(double* ymin, double* ymax)
  {
    double lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < num_points; i++)
    {
      double v = value(i);
      if (!std::isfinite(v))
        continue;
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    *ymin = lo <= hi ? lo : -1;
    *ymax = lo <= hi ? hi : 1;
  }
  virtual ~base_data() = default;
};

struct curve_counts
{
  int acquired = 0;
  int processed = 0;
  int deleted = 0;
};

template <class T>
class fake_curve : public base_data<T>
{
 public:
  std::vector<T> storage;
  curve_counts* counts;

  // Points in order; stored through the points-per-clock layout when asked.
  fake_curve(const std::vector<T>& points, curve_counts* counts, int per_slot = 1) : counts(counts)
  {
    int slot = 1;
    while (slot < per_slot)
      slot *= 2;
    this->num_points = (int32_t)points.size();
    this->points_per_slot = per_slot;
    this->slot_size = slot;
    if (per_slot == slot)
      this->points_per_slot = this->slot_size = 1;
    storage.assign((points.size() / per_slot + 1) * slot, T{});
    for (size_t i = 0; i < points.size(); i++)
      storage[i % per_slot + i / per_slot * slot] = points[i];
    this->values = storage.data();
  }
  ~fake_curve() override
  {
    if (counts)
      counts->deleted++;
  }
  void acquire() override
  {
    if (counts)
      counts->acquired++;
  }
  void process() override
  {
    if (counts)
      counts->processed++;
  }
};
