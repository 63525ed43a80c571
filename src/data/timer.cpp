// The running work timer's rules over a profile document; no file and no state here.
#include "data/timer.h"

#include "data/utf16.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvelle {

namespace {

// The first object element of "commissions" whose id reads as the same text as id.
const Json* find_commission(const Json& doc, const std::string& id) {
  const Json* commissions = json_member(doc, "commissions");
  if (!commissions || !commissions->is_array()) return nullptr;
  for (const Json& commission : *commissions) {
    if (commission.is_object() && json_text(commission, "id") == id) return &commission;
  }
  return nullptr;
}

// The const overload does the search; casting const away is sound because doc itself came in as
// non-const.
Json* find_commission(Json& doc, const std::string& id) {
  return const_cast<Json*>(find_commission(std::as_const(doc), id));
}

// Code points above U+FFFF take a surrogate pair, hence two units.
size_t utf16_units(std::string_view text) {
  size_t units = 0;
  for (size_t pos = 0; pos < text.size();) units += next_utf8_code_point(text, pos) > 0xFFFF ? 2 : 1;
  return units;
}

// At most max UTF-16 units of text, whole code points, ending in "…" when cut.
std::string fit_units(std::string_view text, size_t max) {
  if (utf16_units(text) <= max) return std::string(text);
  size_t units = 0;
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t width = next_utf8_code_point(text, pos) > 0xFFFF ? 2 : 1;
    // One unit is held back for the ellipsis, so max must be at least 1 or max - 1 wraps. With max
    // 5, "abcdefg" becomes "abcd…".
    if (units + width > max - 1) break;
    units += width;
    end = pos;
  }
  std::string out(text.substr(0, end));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out + "\u2026";
}

std::string_view trim_spaces(std::string_view text) {
  constexpr std::string_view spaces = " \t\r\n";
  size_t first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

}  // namespace

std::string run_label(std::string_view title_text, std::string_view client_text) {
  std::string_view title = trim_spaces(title_text);
  std::string_view client = trim_spaces(client_text);
  if (title.empty()) return std::string(client_text);
  if (client.empty()) return fit_units(title, RUN_LABEL_UNITS);
  constexpr size_t CLIENT_UNITS = 24;
  constexpr size_t SEPARATOR_UNITS = 3;  // " — "
  size_t title_units = utf16_units(title);
  size_t room = RUN_LABEL_UNITS - SEPARATOR_UNITS;
  // The client may use whatever the title leaves free, but is offered at least CLIENT_UNITS. If
  // room were 60, a 10-unit title would offer it 50 and a 50-unit title still 24.
  std::string who = fit_units(client, std::max(CLIENT_UNITS, room > title_units ? room - title_units : 0));
  // Measured on the client as fitted, so units a short client leaves unused go back to the title.
  return fit_units(title, room - utf16_units(who)) + " \u2014 " + who;
}

int64_t saturating_sub(int64_t a, int64_t b) {
  constexpr int64_t highest = std::numeric_limits<int64_t>::max();
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  // The bound is moved to the other side so that the test itself cannot overflow: with b = -5, any
  // a above highest - 5 gives highest.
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

bool is_stale_beat(int64_t now, int64_t beat) { return saturating_sub(now, beat) > STALE_BEAT_MS; }

// A start later than now counts as zero, so a clock set back never lowers the time already worked.
int64_t running_elapsed(const RunningTimer& timer, int64_t now) {
  int64_t run = saturating_sub(now, timer.start);
  return saturating_add(timer.base, run > 0 ? run : 0);
}

// None when nothing runs or the running id matches no commission. The base is the sum of the
// commission's finished sessions; the current run is not in it.
std::optional<RunningTimer> running_timer_in_document(const Json& doc) {
  const Json* running = json_member(doc, "running");
  if (!running || !running->is_object()) return std::nullopt;
  const Json* commission = find_commission(doc, json_text(*running, "id"));
  if (!commission) return std::nullopt;
  int64_t base = 0;
  const Json* sessions = json_member(*commission, "sessions");
  if (sessions && sessions->is_array()) {
    for (const Json& session : *sessions) {
      if (!session.is_object()) continue;
      int64_t worked = saturating_sub(json_int(session, "end"), json_int(session, "start"));
      // A session that ends at or before its start adds nothing: 1000 to 4000 and 9000 to 8000
      // together give 3000.
      if (worked >= 1) base = saturating_add(base, worked);
    }
  }
  return RunningTimer{
      .label = run_label(json_text(*commission, "title"), json_text(*commission, "client")),
      .start = json_int(*running, "start"),
      .base = base,
  };
}

// False means no run was found and doc is unchanged. True means the run was ended, even if no
// session was recorded because it was too short or its commission is gone.
bool end_run_in_document(Json& doc, int64_t end, int64_t now) {
  auto running = doc.find("running");
  if (running == doc.end() || !running->is_object()) return false;
  std::string id = json_text(*running, "id");
  int64_t start = json_int(*running, "start");

  if (saturating_sub(end, start) >= MIN_SESSION_MS) {
    if (Json* commission = find_commission(doc, id)) {
      auto sessions = commission->find("sessions");
      if (sessions == commission->end()) {
        (*commission)["sessions"] = Json::array();
        // The earlier lookup gave end(), so the new array has to be found again.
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
  // Null is not an object, so both functions here that read "running" now see no run.
  doc["running"] = nullptr;
  doc["updatedAt"] = now;
  auto sync = doc.find("sync");
  // Only an existing sync object is marked; none is created.
  if (sync != doc.end() && sync->is_object()) (*sync)["dirty"] = true;
  return true;
}

// Part minutes are dropped: 59999 ms gives "0 min", and 3900000 ms is 65 minutes, shown as "1 h 05
// min".
std::string format_duration(int64_t elapsed_ms) {
  int64_t minutes = elapsed_ms / 60000;
  if (elapsed_ms < 3600000) return std::to_string(minutes) + " min";
  int64_t rest = minutes % 60;
  return std::to_string(minutes / 60) + " h " + (rest < 10 ? "0" : "") + std::to_string(rest) + " min";
}

}  // namespace tarvelle
