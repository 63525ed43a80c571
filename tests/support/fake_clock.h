#pragma once
#include "app/clock.h"

namespace tarvelle::test {

class FakeClock : public Clock {
 public:
  int64_t now = 1741338000000;  // 2025-03-07 09:00:00 UTC
  int64_t steady = 5000000;      // the boot clock
  LocalDate today{2025, 3, 7};
  int64_t now_ms() override { return now; }
  LocalDate local_date() override { return today; }
  int64_t monotonic_ms() override { return steady; }
  // Time passes (asleep or awake: both clocks go on).
  void advance(int64_t ms) {
    now += ms;
    steady += ms;
  }
  // The user sets the wall clock; the boot clock does not move.
  void set_wall(int64_t ms) { now = ms; }
};

}  // namespace tarvelle::test
