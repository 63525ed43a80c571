// Stand-in: replaced by the data store.
#include "data/timer.h"

#include "app/app_state.h"

namespace tarvelle {

void set_running_timer(AppState& s, std::optional<RunningTimer> t) { s.running_timer = std::move(t); }
void reload_running_timer(AppState&) {}
void stop_running_timer(AppState&, int64_t) {}
void heartbeat_tick(AppState&) {}
void write_beat(const AppState&) {}
void recover_stale_timer(AppState&) {}
void pause_running_timer(AppState&) {}
std::string format_duration(int64_t elapsed_ms) { return std::to_string(elapsed_ms / 60000) + " min"; }

}  // namespace tarvelle
