#pragma once
// Time comes from here, so tests can run the heartbeat and the calendar on a fake clock.
#include <cstdint>

namespace tarvelle {

struct LocalDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  bool operator==(const LocalDate&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock milliseconds since 1970-01-01 UTC; 0 before 1970.
  virtual int64_t now_ms() = 0;
  // Today's date in the local calendar.
  virtual LocalDate local_date() = 0;
  // Milliseconds of a clock that setting the wall clock never moves and that goes on while
  // the computer sleeps (CLOCK_BOOTTIME); only differences between two readings mean anything.
  // Where it and now_ms() move apart, the wall clock was set.
  virtual int64_t monotonic_ms() = 0;
};

Clock& system_clock();

}  // namespace tarvelle
