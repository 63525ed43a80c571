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
