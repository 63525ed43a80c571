#pragma once
// The host's mirror of the running work timer, its heartbeat, and ending a run.
#include <cstdint>
#include <optional>
#include <string>

namespace tarvelle {

struct AppState;

inline constexpr int TIMER_TICK = 1;
inline constexpr uint32_t TICK_INTERVAL_MS = 60000;
inline constexpr int64_t STALE_BEAT_MS = 300000;

struct RunningTimer {
  std::string label;
  int64_t start = 0;
  int64_t base = 0;
  bool operator==(const RunningTimer&) const = default;
};

void set_running_timer(AppState& state, std::optional<RunningTimer> timer);
void reload_running_timer(AppState& state);
void stop_running_timer(AppState& state, int64_t end);
void heartbeat_tick(AppState& state);
void write_beat(const AppState& state);
void recover_stale_timer(AppState& state);
void pause_running_timer(AppState& state);
std::string format_duration(int64_t elapsed_ms);
// The work shown for a run: base + max(0, now - start), saturating at the 64-bit limits.
int64_t running_elapsed(const RunningTimer& timer, int64_t now_ms);

}  // namespace tarvelle
