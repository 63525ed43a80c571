#include "app/away.h"

#include <algorithm>
#include <utility>

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/running_timer.h"
#include "app/texts.h"
#include "app/tray.h"
#include "data/settings.h"
#include "data/store.h"
#include "data/timer.h"

namespace tarvelle {

namespace {

std::filesystem::path away_path(const AppState& state) { return state.paths.root / "away.txt"; }

bool running(const AppState& state) { return state.running_timer.has_value(); }

bool idle_watched(const AppState& state) {
  return state.away.settings.idle_ms > 0 && state.desktop.away_support().idle;
}

// A report of the desktop that a stray or late event could make absurd stays within now.
int64_t before_now(int64_t now, uint64_t ms) {
  return ms >= static_cast<uint64_t>(std::max<int64_t>(now, 0)) ? 0 : now - static_cast<int64_t>(ms);
}

void save_away(AppState& state) {
  const AwayState& away = state.away;
  const auto path = away_path(state);
  if (away.pending.empty() && !away.episode) {
    auto backup = path;
    backup += ".bak";
    (void)remove_stored_file(path);
    (void)remove_stored_file(backup);
    return;
  }
  // A failed write keeps the spans in memory (lost only to a restart); the next change tries again.
  if (auto written = write_atomic(path, format_away_file(AwayFile{away.pending, away.episode})); !written)
    log_error(written.error());
}

void listen(AppState& state, bool on) {
  if (state.away.listening == on) return;
  state.away.listening = on;
  state.desktop.away_listen(on);
}

// `fresh`: the answer must be read after this moment; one already on its way is followed by another.
void request_idle(AppState& state, bool fresh = false) {
  AwayState& away = state.away;
  if (!idle_watched(state)) return;
  if (away.query_out) {
    away.query_again = away.query_again || fresh;
    return;
  }
  away.query_out = true;
  state.desktop.idle_query();  // may answer at once
}

// The absence begins (or, already going on, is found to have begun earlier).
void begin(AppState& state, int64_t from, AwayReason reason) {
  AwayState& away = state.away;
  if (running(state)) from = std::max(from, state.running_timer->start);  // only the run's own time
  if (!away.episode) {
    if (!running(state)) return;
    away.episode = AwaySpan{from, 0, reason};
    away.label = state.running_timer->label;
  } else if (from < away.episode->from) {
    away.episode->from = from;
  } else {
    return;
  }
  save_away(state);
}

void deliver(AppState& state, const AwaySpan& span) {
  if (post_to_ui(state, away_message(span))) return;
  show_balloon(state, "Tarvelle", away_notice_text(state.lang, span, state.away.label));
}

// The user is back at `to`: the absence becomes a span to ask about, when long enough.
void finish(AppState& state, int64_t to, bool announce) {
  AwayState& away = state.away;
  if (!away.episode) return;
  AwaySpan span = *away.episode;
  span.to = std::max(to, span.from);
  away.episode.reset();
  away.idle = away.locked = away.asleep = false;
  bool kept = span.to - span.from >= MIN_AWAY_MS;
  if (kept) {
    away.pending.push_back(span);
    if (away.pending.size() > MAX_PENDING_AWAY) away.pending.erase(away.pending.begin());
  }
  save_away(state);
  if (kept && announce) deliver(state, span);
  tray_refresh_tooltip(state);
}

void woke(AppState& state, int64_t now) {
  AwayState& away = state.away;
  away.asleep = false;
  // A sleep noted later than the next heartbeat was due can only have been noted after
  // waking: the last heartbeat is then the best sign of when the computer went to sleep.
  if (away.episode && away.episode->from - state.last_beat > static_cast<int64_t>(TICK_INTERVAL_MS) + IDLE_QUERY_SLACK_MS)
    away.episode->from = state.last_beat;
  if (running(state)) {
    state.last_beat = now;  // the sleep is away time now, not a stall
    write_beat(state);
  }
  if (away.episode && !away.locked) finish(state, now, true);
}

}  // namespace

Json away_message(const AwaySpan& span) {
  Json message = Json::object();
  message["type"] = "away";
  message["from"] = span.from;
  message["to"] = span.to;
  message["reason"] = std::string(away_reason_name(span.reason));
  return message;
}

Json away_support_json(const AppState& state) {
  AwaySupport support = state.desktop.away_support();
  return Json::object({{"idle", support.idle}, {"lock", support.lock}, {"sleep", support.sleep}});
}

std::optional<std::string> away_tooltip_line(const AppState& state) {
  if (state.away.pending.empty()) return std::nullopt;
  std::optional<int64_t> run_start;
  if (state.running_timer) run_start = state.running_timer->start;
  std::string duration = format_duration(away_total_ms(state.away.pending, state.clock.now_ms(), run_start));
  return host_text(state, Text::AwayPending, {{"duration", duration}});
}

std::string away_notice_text(std::string_view lang, const AwaySpan& span, std::string_view label) {
  std::string duration = format_duration(span.to - span.from);
  if (label.empty()) return host_text(lang, Text::AwayPending, {{"duration", duration}});
  return host_text(lang, Text::AwayTiming, {{"duration", duration}, {"label", label}});
}

void load_away(AppState& state, bool announce) {
  AwayState& away = state.away;
  auto text = read_text_file(away_path(state));
  if (!text) return;
  AwayFile file = parse_away_file(*text);
  // Outside input: a span cannot end after now, and overlapping ones are one absence.
  away.pending = tidy_away_spans(std::move(file.spans), state.clock.now_ms(), std::nullopt);
  if (file.open) {
    away.episode = file.open;
    away.label.clear();
    finish(state, state.clock.now_ms(), announce);
  } else if (format_away_file(AwayFile{away.pending, std::nullopt}) != *text) {
    save_away(state);  // lines that did not read are dropped
  }
  tray_refresh_tooltip(state);
}

void away_run_changed(AppState& state, bool now_running) {
  if (state.options.shot_mode()) return;
  AwayState& away = state.away;
  if (now_running) {
    away.run_seen_since = state.clock.now_ms();
    listen(state, true);
    away.next_idle_query = 0;
    request_idle(state);  // a run resumed at start-up may find the user gone already
    return;
  }
  finish(state, state.clock.now_ms(), !state.window_destroyed);
  away.idle = away.locked = away.asleep = false;
  away.return_watch = false;
  listen(state, false);
}

void away_tick(AppState& state) {
  const AwayState& away = state.away;
  if (!running(state) || !idle_watched(state)) return;
  // While the user is idle every tick looks for the return, unless the desktop reports it;
  // otherwise no tick asks before the idle time could have reached the threshold.
  if (away.idle) {
    if (!away.return_watch || !state.desktop.away_support().idle_return) request_idle(state);
    return;
  }
  if (state.clock.now_ms() >= away.next_idle_query) request_idle(state);
}

void away_user_present(AppState& state) {
  if (running(state) && state.away.idle && !state.away.return_watch) request_idle(state);
}

bool away_absorbs_stall(AppState& state, int64_t now) {
  AwayState& away = state.away;
  if (away.settings.sleep_ends_run || !running(state)) return false;
  // A heartbeat from before this start is the program's own absence, not a sleep: the run ends.
  if (state.last_beat < away.run_seen_since) return false;
  if (away.asleep) {
    woke(state, now);  // the tick is the first sign of the wake
    return true;
  }
  // Not told of a sleep: the loop was stopped from the last heartbeat until now.
  begin(state, state.last_beat, AwayReason::Sleep);
  state.last_beat = now;
  write_beat(state);
  if (!away.locked) finish(state, now, true);
  return true;
}

void away_quit(AppState& state) { finish(state, state.clock.now_ms(), false); }

void post_pending_away(AppState& state) {
  for (const AwaySpan& span : state.away.pending)
    if (!post_to_ui(state, away_message(span))) return;
}

void away_done(AppState& state, int64_t from, int64_t to) {
  auto& pending = state.away.pending;
  auto gone = std::remove_if(pending.begin(), pending.end(),
                             [&](const AwaySpan& span) { return span.from == from && span.to == to; });
  if (gone == pending.end()) return;
  pending.erase(gone, pending.end());
  save_away(state);
  tray_refresh_tooltip(state);
}

namespace {

// What an idle answer means for the absence going on, and when to ask next.
void take_idle_time(AppState& state, std::optional<uint64_t> idle_ms) {
  AwayState& away = state.away;
  const int64_t now = state.clock.now_ms();
  const int64_t threshold = away.settings.idle_ms;
  if (!running(state) || threshold <= 0) return;
  if (!idle_ms) {
    away.next_idle_query = now + TICK_INTERVAL_MS;  // the desktop could not tell: a later tick asks
    return;
  }
  const int64_t last_input = before_now(now, *idle_ms);
  const int64_t idle = now - last_input;
  // The input stopped before the screen locked or the computer slept: that is when the user left.
  if (away.episode && last_input < away.episode->from) begin(state, last_input, away.episode->reason);
  if (idle >= threshold) {
    away.idle_seen_at = now;
    if (away.idle) return;
    away.idle = true;
    begin(state, last_input, AwayReason::Idle);
    if (state.desktop.away_support().idle_return && !away.return_watch) {
      away.return_watch = true;
      state.desktop.idle_watch_return();
    }
    return;
  }
  away.next_idle_query = now + (threshold - idle) - IDLE_QUERY_SLACK_MS;
  if (!away.idle) return;
  away.idle = false;
  // Back at some moment since the user was last seen idle: only time surely away is asked about.
  if (away.episode && !away.locked && !away.asleep) finish(state, away.idle_seen_at, true);
}

}  // namespace

void away_idle_time(AppState& state, std::optional<uint64_t> idle_ms) {
  AwayState& away = state.away;
  away.query_out = false;
  const bool again = std::exchange(away.query_again, false);
  take_idle_time(state, idle_ms);
  // A lock that came while this answer was on its way needs the idle time from after it.
  if (again) request_idle(state, true);
}

void away_user_active(AppState& state) {
  AwayState& away = state.away;
  away.return_watch = false;
  if (!away.idle) return;
  away.idle = false;
  const int64_t now = state.clock.now_ms();
  away.next_idle_query = now + away.settings.idle_ms - IDLE_QUERY_SLACK_MS;
  if (away.episode && !away.locked && !away.asleep) finish(state, now, true);
}

void away_session_locked(AppState& state, bool locked) {
  AwayState& away = state.away;
  if (!away.settings.lock_counts || locked == away.locked) return;
  const int64_t now = state.clock.now_ms();
  if (locked) {
    if (!running(state)) return;
    away.locked = true;
    begin(state, now, AwayReason::Lock);
    request_idle(state, true);  // a screen locked after some idle time: the user left earlier
    return;
  }
  away.locked = false;
  finish(state, now, true);  // unlocking takes the user: back for sure
}

void away_support_changed(AppState& state) {
  AwayState& away = state.away;
  if (!running(state) || away.idle) return;
  if (state.clock.now_ms() >= away.next_idle_query) request_idle(state);
}

void away_sleep(AppState& state, bool sleeping) {
  AwayState& away = state.away;
  if (away.settings.sleep_ends_run || sleeping == away.asleep) return;
  const int64_t now = state.clock.now_ms();
  if (sleeping) {
    if (!running(state)) return;
    away.asleep = true;
    begin(state, now, AwayReason::Sleep);  // written before the computer sleeps
    request_idle(state, true);
    return;
  }
  woke(state, now);
}

}  // namespace tarvelle
