#pragma once
// The host's mirror of the running work timer, its heartbeat, and ending a run.
#include <cstdint>
#include <optional>

#include "app/app_state.h"
#include "data/timer.h"

namespace tarvelle {

inline constexpr uint32_t TICK_INTERVAL_MS = 60000;

void set_running_timer(AppState& state, std::optional<RunningTimer> timer);
void reload_running_timer(AppState& state);
void stop_running_timer(AppState& state, int64_t end);
void heartbeat_tick(AppState& state);
void write_beat(const AppState& state);
void recover_stale_timer(AppState& state);
void pause_running_timer(AppState& state);

}  // namespace tarvelle
