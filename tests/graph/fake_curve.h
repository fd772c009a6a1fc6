/*
 * Feeds a graph known points in either memory layout and shows which calls reached the curve.
 */
#pragma once
// A curve over a vector that counts what the graph asks of it.

#include <cmath>
#include <cstdint>
#include <vector>

#include "data/base_data.h"

// Kept outside the curve, so the deletion count can be read after the curve is gone.
struct curve_counts
{
  int acquired = 0;
  int processed = 0;
  int deleted = 0;
  int reset = 0;
};

template <class T>
class fake_curve : public base_data<T>
{
 public:
  std::vector<T> storage;
  curve_counts* counts;

  // Points in order; stored through the points-per-clock layout when asked.
  fake_curve(const std::vector<T>& points, curve_counts* counts, int per_slot = 1)
      : base_data<T>((int32_t)points.size()), counts(counts)
  {
    this->direct_access = true;
    int slot = 1;
    while (slot < per_slot)
      slot *= 2;
    this->num_points = (int32_t)points.size();
    this->points_per_slot = per_slot;
    this->slot_size = slot;
    // A power of two leaves no gaps, so the points are contiguous.
    if (per_slot == slot)
      this->points_per_slot = this->slot_size = 1;
    storage.assign((points.size() / per_slot + 1) * slot, T{});
    // With 3 points in slots of 4, point 4 lands at 1 + 1 * 4 = 5 and index 3 stays a gap.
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
  void reset() override
  {
    if (counts)
      counts->reset++;
  }
};
