#pragma once
#include "app/clock.h"

namespace tarvelle::test {

class FakeClock : public Clock {
 public:
  int64_t now = 1741338000000;  // 2025-03-07 09:00:00 UTC
  LocalDate today{2025, 3, 7};
  int64_t now_ms() override { return now; }
  LocalDate local_date() override { return today; }
  void advance(int64_t ms) { now += ms; }
};

}  // namespace tarvelle::test
