/*
 * Gathers the current profile's unfinished commissions that are late, due today or due tomorrow,
 * and shows them in one balloon. The date of the last check is kept in the application state, so
 * further calls on the same local day return early. Dates are compared as year-first text, which
 * makes text order match calendar order.
 */
#include "app/deadlines.h"

#include <cstdio>
#include <vector>

#include "app/app_settings.h"
#include "app/texts.h"
#include "app/tray.h"
#include "data/settings.h"
#include "data/store.h"

namespace tarvelle {

namespace {

constexpr size_t MAX_LINES = 4;

// 2000 is a leap year, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return is_leap(year) ? 29 : 28;
    default:
      return 31;
  }
}

}  // namespace

// The zero padding is what lets dates be compared as text: "2024-09-30" sorts before "2024-10-01",
// but "2024-9-30" would not.
std::string date_text(const LocalDate& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// 2024-12-31 becomes day 32, then month 13, and ends as 2025-01-01.
LocalDate next_day(const LocalDate& date) {
  LocalDate next = date;
  if (++next.day > days_in_month(next.year, next.month)) {
    next.day = 1;
    if (++next.month > 12) {
      next.month = 1;
      ++next.year;
    }
  }
  return next;
}

void check_deadlines(AppState& state) {
  LocalDate today_date = state.clock.local_date();
  std::string today = date_text(today_date);
  // Leaves the date unstored, so a call later that day still checks once a profile is set.
  if (state.options.shot_mode() || !state.current_profile) return;
  if (today == state.last_reminder_date) return;
  state.last_reminder_date = today;  // the day counts as checked, whatever follows
  std::string tomorrow = date_text(next_day(today_date));

  if (!is_valid_id(*state.current_profile)) return;
  auto document = read_object(profile_path(state.paths, *state.current_profile));
  if (!document) return;
  const Json* commissions = json_member(*document, "commissions");
  if (!commissions || !commissions->is_array()) return;

  std::vector<std::string> lines;
  for (const Json& commission : *commissions) {
    if (!commission.is_object()) continue;
    const Json* done = json_member(commission, "done");
    // Only a boolean true counts as done; a missing or differently typed value keeps the
    // commission open.
    if (done && done->is_boolean() && done->get<bool>()) continue;
    std::string deadline = json_text(commission, "deadline");
    if (deadline.empty()) continue;
    std::string_view status;
    // std::string's ordering is byte-wise, a prefix sorting first.
    if (deadline < today)
      status = host_text(state, Text::DeadlineLate);
    else if (deadline == today)
      status = host_text(state, Text::DeadlineToday);
    else if (deadline == tomorrow)
      status = host_text(state, Text::DeadlineTomorrow);
    else
      continue;
    lines.push_back(json_text(commission, "client") + ": " + std::string(status));
  }
  if (lines.empty()) return;
  // The first four in document order remain, whatever their urgency.
  if (lines.size() > MAX_LINES) lines.resize(MAX_LINES);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  show_balloon(state, host_text(state, Text::DeadlinesTitle), text);
}

}  // namespace tarvelle
