// The running work timer: its mirror in AppState, the heartbeat, and ending a run in the document.
#include "data/timer.h"

#include <limits>
#include <unistd.h>

#include "app/app_state.h"
#include "app/away.h"

namespace tarvelle {

namespace {

constexpr int64_t MIN_SESSION_MS = 1000;

// Stored times come from files anyone could edit: differences saturate instead of overflowing.
int64_t saturating_sub(int64_t a, int64_t b) {
  constexpr int64_t highest = std::numeric_limits<int64_t>::max();
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  if (b < 0 && a > highest + b) return highest;
  if (b > 0 && a < lowest + b) return lowest;
  return a - b;
}

int64_t saturating_add(int64_t a, int64_t b) {
  constexpr int64_t highest = std::numeric_limits<int64_t>::max();
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  if (b > 0 && a > highest - b) return highest;
  if (b < 0 && a < lowest - b) return lowest;
  return a + b;
}

bool is_stale(int64_t now, int64_t beat) { return saturating_sub(now, beat) > STALE_BEAT_MS; }

// The first object element of "commissions" whose id reads as the same text as id.
Json* find_commission(Json& doc, const std::string& id) {
  auto it = doc.find("commissions");
  if (it == doc.end() || !it->is_array()) return nullptr;
  for (Json& commission : *it) {
    if (commission.is_object() && json_text(commission, "id") == id) return &commission;
  }
  return nullptr;
}

std::optional<Json> read_active_profile(const AppState& state) {
  if (!state.current_profile) return std::nullopt;
  return read_object(profile_path(state.paths, *state.current_profile));
}

void remove_beat(const AppState& state) { ::unlink(state.paths.beat.c_str()); }

}  // namespace

int64_t running_elapsed(const RunningTimer& timer, int64_t now) {
  int64_t run = saturating_sub(now, timer.start);
  return saturating_add(timer.base, run > 0 ? run : 0);
}

void set_running_timer(AppState& state, std::optional<RunningTimer> timer) {
  bool was_running = state.running_timer.has_value();
  bool running = timer.has_value();
  state.running_timer = std::move(timer);
  if (!was_running && running) {
    state.last_beat = state.clock.now_ms();
    write_beat(state);
    state.desktop.timer_set(TIMER_TICK, TICK_INTERVAL_MS);
    away_run_changed(state, true);
  } else if (was_running && !running) {
    state.desktop.timer_kill(TIMER_TICK);
    remove_beat(state);
    away_run_changed(state, false);
  }
}

void reload_running_timer(AppState& state) {
  auto doc = read_active_profile(state);
  const Json* running = doc ? json_member(*doc, "running") : nullptr;
  if (!running || !running->is_object()) {
    set_running_timer(state, std::nullopt);
    return;
  }
  const Json* commission = find_commission(*doc, json_text(*running, "id"));
  if (!commission) {
    set_running_timer(state, std::nullopt);
    return;
  }
  int64_t base = 0;
  const Json* sessions = json_member(*commission, "sessions");
  if (sessions && sessions->is_array()) {
    for (const Json& session : *sessions) {
      if (!session.is_object()) continue;
      int64_t worked = saturating_sub(json_int(session, "end"), json_int(session, "start"));
      if (worked >= 1) base = saturating_add(base, worked);
    }
  }
  set_running_timer(state, RunningTimer{
                               .label = json_text(*commission, "client"),
                               .start = json_int(*running, "start"),
                               .base = base,
                           });
}

void stop_running_timer(AppState& state, int64_t end) {
  auto doc = read_active_profile(state);
  if (!doc) return;
  int64_t now = state.clock.now_ms();
  auto running = doc->find("running");
  if (running == doc->end() || !running->is_object()) return;
  std::string id = json_text(*running, "id");
  int64_t start = json_int(*running, "start");

  if (saturating_sub(end, start) >= MIN_SESSION_MS) {
    if (Json* commission = find_commission(*doc, id)) {
      auto sessions = commission->find("sessions");
      if (sessions == commission->end()) {
        (*commission)["sessions"] = Json::array();
        sessions = commission->find("sessions");
      }
      if (sessions->is_array()) {
        Json session = Json::object();
        session["start"] = start;
        session["end"] = end;
        sessions->push_back(std::move(session));
      }
    }
  }
  (*doc)["running"] = nullptr;
  (*doc)["updatedAt"] = now;
  auto sync = doc->find("sync");
  if (sync != doc->end() && sync->is_object()) (*sync)["dirty"] = true;

  std::string text = to_json_text(*doc);
  if (!text.empty()) (void)write_atomic(profile_path(state.paths, *state.current_profile), text);
  set_presence(state.presence, std::nullopt, std::nullopt);
}

void heartbeat_tick(AppState& state) {
  // A tick left over after the run ended must not bring beat.txt back.
  if (!state.running_timer) return;
  int64_t now = state.clock.now_ms();
  if (is_stale(now, state.last_beat)) {
    if (away_absorbs_stall(state, now)) return;  // asked about as away time; the run goes on
    if (state.desktop.window_visible()) {
      Json message = Json::object();
      message["type"] = "stopAt";
      message["t"] = state.last_beat;
      if (post_to_ui(state, message)) return;  // the page ends the run; until then every tick asks again
    }
    stop_running_timer(state, state.last_beat);
    set_running_timer(state, std::nullopt);
    return;
  }
  state.last_beat = now;
  write_beat(state);
}

void write_beat(const AppState& state) {
  // Flushed: the heartbeat must outlive the power cut it is there to detect.
  (void)write_text_file_flushed(state.paths.beat, std::to_string(state.last_beat));
}

void recover_stale_timer(AppState& state) {
  auto text = read_text_file(state.paths.beat);
  if (!text) return;
  if (auto beat = parse_int64(*text); beat && is_stale(state.clock.now_ms(), *beat)) {
    stop_running_timer(state, *beat);
  }
  remove_beat(state);
}

void pause_running_timer(AppState& state) {
  if (!state.running_timer) return;
  if (post_to_ui(state, Json{{"type", "pause"}})) return;
  stop_running_timer(state, state.clock.now_ms());
  set_running_timer(state, std::nullopt);
}

std::string format_duration(int64_t elapsed_ms) {
  int64_t minutes = elapsed_ms / 60000;
  if (elapsed_ms < 3600000) return std::to_string(minutes) + " min";
  int64_t rest = minutes % 60;
  return std::to_string(minutes / 60) + " h " + (rest < 10 ? "0" : "") + std::to_string(rest) + " min";
}

}  // namespace tarvelle
