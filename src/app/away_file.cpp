/*
 * Converts between the text of away.txt and lists of spans, and tidies such lists. Parsing takes
 * one line at a time and skips those that do not read, so damaged text gives fewer spans rather
 * than an error. Formatting writes the closed spans first and the open one last, in the form the
 * parser accepts. Totals are summed over tidied spans, so overlapping time counts once.
 */
#include "app/away_file.h"

#include <algorithm>

#include "data/json.h"
#include "data/timer.h"

namespace tarvelle {

namespace {

std::optional<AwayReason> reason_from(std::string_view name) {
  if (name == "idle") return AwayReason::Idle;
  if (name == "lock") return AwayReason::Lock;
  if (name == "sleep") return AwayReason::Sleep;
  return std::nullopt;
}

std::string_view next_line(std::string_view& text) {
  size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // Without a newline `end` is npos, and npos + 1 wraps to 0: nothing would be removed and the
  // parse loop would never end.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::string_view away_reason_name(AwayReason reason) {
  switch (reason) {
    case AwayReason::Lock:
      return "lock";
    case AwayReason::Sleep:
      return "sleep";
    case AwayReason::Idle:
      break;
  }
  return "idle";
}

AwayFile parse_away_file(std::string_view text) {
  AwayFile file;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    size_t first = line.find(',');
    // A missing first comma passes npos on, so the one check below covers both commas.
    size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos) continue;
    auto from = parse_int64(line.substr(0, first));
    std::string_view to_text = line.substr(first + 1, second - first - 1);
    auto reason = reason_from(line.substr(second + 1));
    if (!from || !reason) continue;
    if (to_text.empty()) {
      // "1000,,idle" has its commas at 4 and 5, which leaves the middle empty: the span is open. A
      // later open line replaces an earlier one.
      file.open = AwaySpan{*from, 0, *reason};
      continue;
    }
    auto to = parse_int64(to_text);
    if (!to || *to <= *from) continue;
    file.spans.push_back(AwaySpan{*from, *to, *reason});
  }
  // Keeps the last spans in file order: of 23, the first 3 go.
  if (file.spans.size() > MAX_PENDING_AWAY)
    file.spans.erase(file.spans.begin(), file.spans.end() - static_cast<std::ptrdiff_t>(MAX_PENDING_AWAY));
  return file;
}

std::string format_away_file(const AwayFile& file) {
  std::string text;
  for (const AwaySpan& span : file.spans) {
    text += std::to_string(span.from) + "," + std::to_string(span.to) + "," + std::string(away_reason_name(span.reason));
    text += '\n';
  }
  if (file.open) text += std::to_string(file.open->from) + ",," + std::string(away_reason_name(file.open->reason)) + "\n";
  return text;
}

std::vector<AwaySpan> tidy_away_spans(std::vector<AwaySpan> spans, int64_t now, std::optional<int64_t> run_start) {
  std::vector<AwaySpan> clipped;
  for (AwaySpan span : spans) {
    span.to = std::min(span.to, now);
    // With run_start 5000, a span 3000 to 8000 becomes 5000 to 8000, while 1000 to 4000 stays
    // whole.
    if (run_start && span.to > *run_start) span.from = std::max(span.from, *run_start);
    if (span.to > span.from) clipped.push_back(span);
  }
  std::stable_sort(clipped.begin(), clipped.end(),
                   [](const AwaySpan& a, const AwaySpan& b) { return a.from < b.from; });
  std::vector<AwaySpan> merged;
  for (const AwaySpan& span : clipped) {
    // Needs the sort above, since only the last merged span is compared: 1000 to 3000 and 3000 to
    // 4000 become 1000 to 4000.
    if (!merged.empty() && span.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, span.to);
    else
      merged.push_back(span);
  }
  return merged;
}

int64_t away_total_ms(const std::vector<AwaySpan>& spans, int64_t now, std::optional<int64_t> run_start) {
  int64_t total = 0;
  for (const AwaySpan& span : tidy_away_spans(spans, now, run_start)) total = saturating_add(total, saturating_sub(span.to, span.from));
  return total;
}

}  // namespace tarvelle
