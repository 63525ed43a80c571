// The running work timer: its mirror in AppState, the heartbeat, and ending a run in the document.
#include "app/running_timer.h"

#include "app/away.h"
#include "app/documents.h"
#include "data/store.h"

namespace tarvelle {

namespace {

std::optional<Json> read_active_profile(const AppState& state) {
  if (!state.current_profile) return std::nullopt;
  return read_object(profile_path(state.paths, *state.current_profile));
}

void remove_beat(const AppState& state) { (void)remove_stored_file(state.paths.beat); }

}  // namespace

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
  set_running_timer(state, doc ? running_timer_in_document(*doc) : std::nullopt);
}

bool stop_running_timer(AppState& state, int64_t end) {
  auto doc = read_active_profile(state);
  if (!doc) return true;
  if (!end_run_in_document(*doc, end, state.clock.now_ms())) return true;
  std::string text = to_json_text(*doc);
  std::expected<void, Error> stored =
      text.empty() ? std::unexpected(Error{ErrorKind::Other, 0, "write", {}, "not enough memory"})
                   : store_document(state, profile_path(state.paths, *state.current_profile), text);
  set_presence(state.presence, std::nullopt, std::nullopt);
  if (!stored) {
    report_host_save_failure(state, *state.current_profile, stored.error());
    return false;
  }
  state.host_save_failing = false;
  return true;
}

void end_running_timer(AppState& state, int64_t end) {
  if (stop_running_timer(state, end)) {
    set_running_timer(state, std::nullopt);
    return;
  }
  // The document still holds the run: the heartbeat stays too, at the end time, so the next
  // start ends the run there instead of losing it.
  state.last_beat = end;
  write_beat(state);
  state.desktop.timer_kill(TIMER_TICK);
  state.running_timer.reset();
  away_run_changed(state, false);
}

void heartbeat_tick(AppState& state) {
  // A tick left over after the run ended must not bring beat.txt back.
  if (!state.running_timer) return;
  int64_t now = state.clock.now_ms();
  if (is_stale_beat(now, state.last_beat)) {
    if (away_absorbs_stall(state, now)) return;  // asked about as away time; the run goes on
    if (state.desktop.window_visible()) {
      Json message = Json::object();
      message["type"] = "stopAt";
      message["t"] = state.last_beat;
      if (post_to_ui(state, message)) return;  // the page ends the run; until then every tick asks again
    }
    // A stop that cannot be stored leaves the run stalled: the next tick tries again.
    if (stop_running_timer(state, state.last_beat)) set_running_timer(state, std::nullopt);
    return;
  }
  state.last_beat = now;
  write_beat(state);
}

void write_beat(const AppState& state) {
  // Flushed: the heartbeat must outlive the power cut it is there to detect.
  (void)write_text_file_flushed(state.paths.beat, std::to_string(state.last_beat));
}

std::optional<int64_t> recover_stale_timer(AppState& state) {
  auto text = read_text_file(state.paths.beat);
  if (!text) return std::nullopt;
  if (auto beat = parse_int64(*text); beat && is_stale_beat(state.clock.now_ms(), *beat)) {
    // Not stored: beat.txt stays, and the resumed run stalls at its first tick.
    if (!stop_running_timer(state, *beat)) return beat;
  }
  remove_beat(state);
  return std::nullopt;
}

void resume_stalled_run(AppState& state, int64_t beat) {
  if (!state.running_timer) return;
  state.last_beat = beat;
  write_beat(state);
}

void pause_running_timer(AppState& state) {
  if (!state.running_timer) return;
  if (post_to_ui(state, Json{{"type", "pause"}})) return;
  // A stop that cannot be stored keeps the timer running, so nothing is lost; the user is told.
  if (stop_running_timer(state, state.clock.now_ms())) set_running_timer(state, std::nullopt);
}

}  // namespace tarvelle
