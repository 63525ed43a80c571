#pragma once
// Away time: while a work timer runs, idle time, a locked screen and sleep become spans that
// the user is asked about (keep or discard) once back. Spans wait in away.txt beside beat.txt
// until the page has answered them, so a hidden window or a restart loses none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/away_file.h"
#include "data/json.h"
#include "data/settings.h"

namespace tarvelle {

struct AppState;

inline constexpr int64_t MIN_AWAY_MS = 60000;    // a shorter absence is not worth a question
inline constexpr int64_t IDLE_QUERY_SLACK_MS = 5000;  // a tick a little early still asks

struct AwayState {
  AwaySettings settings;
  std::vector<AwaySpan> pending;  // closed, waiting for the page's answer
  std::optional<AwaySpan> episode;  // the absence going on now (only while a run is active)
  std::string label;                // the run's label when it began
  bool idle = false;                // the last idle answer was past the threshold
  int64_t idle_seen_at = 0;         // when an answer last found the user idle
  bool locked = false;
  bool asleep = false;
  bool listening = false;
  bool query_out = false;     // an idle query is waiting for its answer
  bool query_again = false;   // asked for while one was out: that answer may predate the reason
  bool return_watch = false;  // the desktop will report the next input
  int64_t next_idle_query = 0;  // no idle query is needed before this time
  int64_t run_seen_since = 0;   // when this process began to watch the run
};

// The message to the page: {"type":"away","from":ms,"to":ms,"reason":"idle"|"lock"|"sleep"}.
Json away_message(const AwaySpan& span);
// What the desktop can notice, for the page's settings: {"idle":b,"lock":b,"sleep":b}.
Json away_support_json(const AppState& state);
// The tooltip's first line while spans wait for an answer; none otherwise.
std::optional<std::string> away_tooltip_line(const AppState& state);
// The notice for a span that closed while the window was hidden.
std::string away_notice_text(std::string_view lang, const AwaySpan& span, std::string_view label);

// Start-up, before the running timer is reloaded: the spans of away.txt. A span still open
// there ends now (the program was not running); it is announced when `announce` is set.
void load_away(AppState& state, bool announce);
// The running timer started (true) or ended (false): listening follows it; an ending run ends
// the absence in progress.
void away_run_changed(AppState& state, bool running);
// The minute tick of a running timer.
void away_tick(AppState& state);
// The user touched the tray icon or asked for the window: a good moment to look for the return.
void away_user_present(AppState& state);
// The heartbeat found the loop stalled for over five minutes. True when that is away time to
// ask about (sleep does not end the run); the run then goes on.
bool away_absorbs_stall(AppState& state, int64_t now);
// quit_app, before it ends the run: the absence in progress is kept without a notice.
void away_quit(AppState& state);
// A page that says it listens ("awayReady") gets every span still waiting.
void post_pending_away(AppState& state);
// The page answered the span (from, to).
void away_done(AppState& state, int64_t from, int64_t to);

// The desktop's reports.
void away_idle_time(AppState& state, std::optional<uint64_t> idle_ms);
void away_user_active(AppState& state);
void away_session_locked(AppState& state, bool locked);
void away_sleep(AppState& state, bool sleeping);
// A service that tells of idle time may have come: a query that was due is made now.
void away_support_changed(AppState& state);

}  // namespace tarvelle
