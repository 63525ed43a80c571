// The wall clock on Windows: the precise system time, and the local calendar for deadlines.
#include <windows.h>

#include "app/clock.h"

namespace tarvelle {
namespace {

// FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch is this many of them later.
constexpr int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;

class SystemClock final : public Clock {
 public:
  int64_t now_ms() override {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    const int64_t ms = (ticks - FILETIME_UNIX_EPOCH) / 10000;
    return ms < 0 ? 0 : ms;
  }
  int64_t monotonic_ms() override {
    // Milliseconds since start-up, sleep and hibernation included (unlike the unbiased
    // interrupt time), never moved by setting the clock.
    return static_cast<int64_t>(GetTickCount64());
  }
  LocalDate local_date() override {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay};
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace tarvelle
