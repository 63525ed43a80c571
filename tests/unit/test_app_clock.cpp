// The system clock: wall-clock milliseconds and the local calendar date.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "app/clock.h"

namespace tarvelle {
namespace {

LocalDate c_runtime_date() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

TEST(SystemClock, AgreesWithTheStandardClockAndTheLocalCalendar) {
  Clock& clock = system_clock();
  const auto standard = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const int64_t before = standard();
  const int64_t ours = clock.now_ms();
  const int64_t after = standard();
  // Two readings of one clock through two interfaces: equal to within the clock's grain.
  EXPECT_GE(ours, before - 20);
  EXPECT_LE(ours, after + 20);

  // Read twice around ours, so that a midnight in between cannot make the test fail.
  const LocalDate first = c_runtime_date();
  const LocalDate date = clock.local_date();
  const LocalDate second = c_runtime_date();
  EXPECT_TRUE(date == first || date == second) << date.year << "-" << date.month << "-" << date.day;
}

}  // namespace
}  // namespace tarvelle
