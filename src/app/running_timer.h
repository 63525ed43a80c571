#pragma once
// The host's mirror of the running work timer, its heartbeat, and ending a run.
#include <cstdint>
#include <optional>

#include "app/app_state.h"
#include "data/timer.h"

namespace tarvelle {

inline constexpr uint32_t TICK_INTERVAL_MS = 60000;

inline constexpr int64_t CLOCK_SET_MS = 1000;  // a smaller step between the two clocks is jitter

void set_running_timer(AppState& state, std::optional<RunningTimer> timer);
// Follows a change of the wall clock since it was last looked at: the run's start, its
// heartbeat and beat.txt move with it, and so does the start stored in the document, so the
// run keeps its true length. A sleep moves both clocks alike and is left to the heartbeat
// rule. Called before every use of the run's times. How the stored start moves:
enum class ClockFollow {
  TellPage,  // the page moves its own when told {"type":"clock","shift":ms}; without a page the host does
  NewPage,   // a page is about to load the document: the host moves it first, the page reads it moved
  Stopping,  // the caller ends the run in the document and moves its start there
};
struct ClockStep {
  int64_t old_start = 0;  // the run's start before the step
  int64_t shift = 0;      // how far the wall clock moved against the boot clock
};
std::optional<ClockStep> follow_clock(AppState& state, ClockFollow mode = ClockFollow::TellPage);
void reload_running_timer(AppState& state);
// Ends the stored run at end; false when the document could not be stored (the failure has
// been reported), true when it was stored or there was no run to end.
bool stop_running_timer(AppState& state, int64_t end);
// stop_running_timer, then no timer; when the stop cannot be stored beat.txt is kept at end,
// so the next start ends the run there (used when the program quits).
void end_running_timer(AppState& state, int64_t end);
void heartbeat_tick(AppState& state);
void write_beat(const AppState& state);
// Start-up: a heartbeat older than five minutes ends the stored run at it. Returns that
// heartbeat when the stop could not be stored; resume_stalled_run puts it back once the run
// has been reloaded, so the run stalls at its first tick and the stop is tried again.
std::optional<int64_t> recover_stale_timer(AppState& state);
void resume_stalled_run(AppState& state, int64_t beat);
void pause_running_timer(AppState& state);

}  // namespace tarvelle
