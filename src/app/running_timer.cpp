// The running work timer: its mirror in AppState, the heartbeat, and ending a run in the document.
#include "app/running_timer.h"

#include <algorithm>

#include "app/away.h"
#include "app/documents.h"
#include "app/tray.h"
#include "data/store.h"

namespace tarvelle {

namespace {

std::optional<Json> read_active_profile(const AppState& state) {
  if (!state.current_profile) return std::nullopt;
  return read_object(profile_path(state.paths, *state.current_profile));
}

void remove_beat(const AppState& state) { (void)remove_stored_file(state.paths.beat); }

}  // namespace

namespace {

void look_at_clocks(AppState& state) {
  state.clock_wall_seen = state.clock.now_ms();
  state.clock_steady_seen = state.clock.monotonic_ms();
  state.clocks_seen = true;
}

// The stored run's start moved by shift, when no page is there to move it itself.
void move_stored_start(AppState& state, int64_t old_start, int64_t shift) {
  auto doc = read_active_profile(state);
  if (!doc) return;
  auto running = doc->find("running");
  if (running == doc->end() || !running->is_object() || json_int(*running, "start") != old_start) return;
  (*running)["start"] = saturating_add(old_start, shift);
  std::string text = to_json_text(*doc);
  if (text.empty()) return;
  if (auto stored = store_document(state, profile_path(state.paths, *state.current_profile), text); !stored)
    report_host_save_failure(state, *state.current_profile, stored.error());
}

}  // namespace

std::optional<ClockStep> follow_clock(AppState& state, ClockFollow mode) {
  const int64_t wall_before = state.clock_wall_seen;
  const int64_t steady_before = state.clock_steady_seen;
  const bool seen = state.clocks_seen;
  look_at_clocks(state);
  if (!state.running_timer || !seen) return std::nullopt;
  const int64_t shift = saturating_sub(saturating_sub(state.clock_wall_seen, wall_before),
                                       saturating_sub(state.clock_steady_seen, steady_before));
  if (shift > -CLOCK_SET_MS && shift < CLOCK_SET_MS) return std::nullopt;
  const int64_t old_start = state.running_timer->start;
  state.running_timer->start = saturating_add(old_start, shift);
  state.last_beat = saturating_add(state.last_beat, shift);
  if (state.run_seen_until) state.run_seen_until = saturating_add(*state.run_seen_until, shift);
  write_beat(state);
  const ClockStep step{old_start, shift};
  if (mode == ClockFollow::Stopping) return step;  // the stop itself stores the moved start
  Json message = Json::object();
  message["type"] = "clock";
  message["shift"] = shift;
  if (mode == ClockFollow::NewPage || !post_to_ui(state, message)) move_stored_start(state, old_start, shift);
  return step;
}

void set_running_timer(AppState& state, std::optional<RunningTimer> timer) {
  bool was_running = state.running_timer.has_value();
  bool running = timer.has_value();
  if (was_running) follow_clock(state);
  state.running_timer = std::move(timer);
  if (!was_running && running) {
    look_at_clocks(state);
    state.last_beat = state.clock.now_ms();
    write_beat(state);
    state.desktop.timer_set(TIMER_TICK, TICK_INTERVAL_MS);
    away_run_changed(state, true);
  } else if (was_running && !running) {
    state.run_seen_until.reset();
    state.clocks_seen = false;
    state.desktop.timer_kill(TIMER_TICK);
    remove_beat(state);
    away_run_changed(state, false);
  }
  refresh_tray_menu(state);
}

void reload_running_timer(AppState& state) {
  auto doc = read_active_profile(state);
  set_running_timer(state, doc ? running_timer_in_document(*doc) : std::nullopt);
}

bool stop_running_timer(AppState& state, int64_t end) {
  // The length comes from the boot clock: a wall clock set since the run was last looked at
  // moves its start, as the page would have moved it.
  const auto step = follow_clock(state, ClockFollow::Stopping);
  // The clock set back while the program was closed: a resumed run still lasted until it was
  // last seen running.
  if (state.run_seen_until && end < *state.run_seen_until) end = *state.run_seen_until;
  // A session never ends after the moment it is stopped.
  end = std::min(end, state.clock.now_ms());
  auto doc = read_active_profile(state);
  if (!doc) return true;
  if (step) {
    auto running = doc->find("running");
    if (running != doc->end() && running->is_object() && json_int(*running, "start") == step->old_start)
      (*running)["start"] = saturating_add(step->old_start, step->shift);
  }
  if (!end_run_in_document(*doc, end, state.clock.now_ms())) return true;
  std::string text = to_json_text(*doc);
  Result<void> stored =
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
  refresh_tray_menu(state);
}

void heartbeat_tick(AppState& state) {
  // A tick left over after the run ended must not bring beat.txt back.
  if (!state.running_timer) return;
  follow_clock(state);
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
  refresh_tray_menu(state);  // the minutes in its status line
}

void write_beat(const AppState& state) {
  // Flushed: the heartbeat must outlive the power cut it is there to detect.
  if (auto written = write_text_file_flushed(state.paths.beat, std::to_string(state.last_beat)); !written)
    log_error(written.error());
}

std::optional<int64_t> recover_stale_timer(AppState& state) {
  state.run_seen_until.reset();
  auto text = read_text_file(state.paths.beat);
  if (!text) return std::nullopt;
  auto beat = parse_int64(*text);
  // A heartbeat later than now (the clock set back, a copied data folder) counts as now.
  if (beat) beat = std::min(*beat, state.clock.now_ms());
  if (beat && is_stale_beat(state.clock.now_ms(), *beat)) {
    // Not stored: beat.txt stays, and the resumed run stalls at its first tick.
    if (!stop_running_timer(state, *beat)) return beat;
  } else if (beat) {
    state.run_seen_until = *beat;  // the run resumes; it was running at least until then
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
