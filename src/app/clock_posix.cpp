#include <time.h>

#include <chrono>

#include "app/clock.h"

namespace tarvelle {
namespace {

class SystemClock final : public Clock {
 public:
  int64_t now_ms() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<int64_t>(ms);
  }
  int64_t monotonic_ms() override {
    // CLOCK_MONOTONIC stops while the computer sleeps, which would make every sleep look like
    // a change of the clock; the boot clock goes on, so a sleep stays a sleep.
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0 && clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  LocalDate local_date() override {
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace tarvelle
