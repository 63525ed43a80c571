#pragma once
// The running work timer's record, its time rules, and ending a run inside a profile document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"

namespace tarvelle {

inline constexpr int64_t STALE_BEAT_MS = 300000;
inline constexpr int64_t MIN_SESSION_MS = 1000;

struct RunningTimer {
  std::string label;
  int64_t start = 0;
  int64_t base = 0;
  bool operator==(const RunningTimer&) const = default;
};

std::string format_duration(int64_t elapsed_ms);
// The work shown for a run: base + max(0, now - start), saturating at the 64-bit limits.
int64_t running_elapsed(const RunningTimer& timer, int64_t now_ms);
// More than five minutes between the heartbeat and now.
bool is_stale_beat(int64_t now_ms, int64_t beat_ms);

// Stored times come from files anyone could edit: differences saturate instead of overflowing.
int64_t saturating_sub(int64_t a, int64_t b);
int64_t saturating_add(int64_t a, int64_t b);

// What the tray shows for a run, as the page names it: the commission's title, then its client
// ("Dragon portrait — Ana Torres"), at most RUN_LABEL_UNITS UTF-16 units, cut at whole
// characters with "…" and the client kept readable; the client alone when there is no title.
inline constexpr size_t RUN_LABEL_UNITS = 64;
std::string run_label(std::string_view title, std::string_view client);

// The run a profile document holds: "running" naming a commission, labelled with run_label,
// with the work of its sessions as base. None when the document holds no such run.
std::optional<RunningTimer> running_timer_in_document(const Json& doc);

// Ends the document's run at end: a session {start, end} on its commission when it lasted a
// second or more, "running" null, "updatedAt" now, "sync"."dirty" true. False (the document
// untouched) when "running" is not an object.
bool end_run_in_document(Json& doc, int64_t end, int64_t now);

}  // namespace tarvelle
