#pragma once
// away.txt beside beat.txt: the spans of time away that wait for the page's answer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelle {

inline constexpr size_t MAX_PENDING_AWAY = 20;  // past this the oldest span stays worked time

enum class AwayReason { Idle, Lock, Sleep };

// "idle", "lock", "sleep".
std::string_view away_reason_name(AwayReason reason);

struct AwaySpan {
  int64_t from = 0;  // ms since 1970: the user left (the last input, the lock, the sleep)
  int64_t to = 0;    // the user was back
  AwayReason reason = AwayReason::Idle;
  bool operator==(const AwaySpan&) const = default;
};

// away.txt: one line per span, "from,to,reason", oldest first; the span still open is written
// with an empty "to" so that a crash in the middle of it is not forgotten.
struct AwayFile {
  std::vector<AwaySpan> spans;
  std::optional<AwaySpan> open;  // its "to" is not used
  bool operator==(const AwayFile&) const = default;
};
AwayFile parse_away_file(std::string_view text);

// Spans as they can have been: each ends by now at the latest, one that reaches into the run
// going on since run_start begins no earlier than it, empty ones go, and overlapping or
// touching ones become one (the earliest's reason). Oldest first.
std::vector<AwaySpan> tidy_away_spans(std::vector<AwaySpan> spans, int64_t now, std::optional<int64_t> run_start);
// Their length in all, tidied first.
int64_t away_total_ms(const std::vector<AwaySpan>& spans, int64_t now, std::optional<int64_t> run_start);
std::string format_away_file(const AwayFile& file);

}  // namespace tarvelle
