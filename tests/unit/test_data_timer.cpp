// The running timer: its mirror, the heartbeat file and tick, ending a run in the profile
// document, stale-heartbeat recovery at start-up, pausing from the tray, and durations.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "app/running_timer.h"
#include "data/timer.h"
#include "data/utf16.h"
#include "data_state.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Milliseconds, the unit of the fake clock, the stored start and end stamps, the heartbeat text
// and the tick interval.
constexpr int64_t MINUTE = 60000;

// googletest builds a new fixture for each test, so clock, profile, heartbeat file and recorded
// desktop calls start afresh. Most expectations compare whole profile text, so key order and
// untouched values count as much as the edited ones.
class DataTimer : public testing::Test {
 protected:
  // Must stay the first member: state, desktop and t0 below are initialised from it, and members
  // are initialised in the order of declaration.
  test::DataState s;
  AppState& state = s.state;
  test::FakeDesktop& desktop = s.desktop;
  // A copy taken once. Advancing the clock does not move it, so t0 + MINUTE in an expectation is a
  // fixed moment.
  const int64_t t0 = s.clock.now;

  // A profile with a run of commission c1 (client Ana) started at start, 60 s already recorded.
  std::string profile(int64_t start, std::string_view sessions = R"([{"start":0,"end":60000}])") {
    // c0 stands before c1 so that a lookup by position instead of by id would hit the wrong
    // commission. The sessions text is pasted in raw, which lets a caller pass something that is
    // no array at all. The "due" key after it shows whether the key order survives an edit.
    return R"({"name":"Main","running":{"id":"c1","start":)" + std::to_string(start) +
           R"(},"commissions":[{"id":"c0","client":"Zed"},{"id":"c1","client":"Ana","sessions":)" +
           std::string(sessions) + R"(,"due":"2025-03-09"}],"sync":{"rev":3,"dirty":false},"updatedAt":1})";
  }
  // The same profile after the host ended the run: "running" null, the session added.
  std::string ended(std::string_view sessions, int64_t now) {
    // Besides the run and the sessions, sync.dirty turns true while rev stays 3, and updatedAt
    // becomes the time of the write. That time can differ from the end of the session, so the two
    // are passed separately.
    return R"({"name":"Main","running":null,"commissions":[{"id":"c0","client":"Zed"},{"id":"c1","client":"Ana","sessions":)" +
           std::string(sessions) + R"(,"due":"2025-03-09"}],"sync":{"rev":3,"dirty":true},"updatedAt":)" +
           std::to_string(now) + "}";
  }
  // Keys in the order in which the host writes them, start before end, since the result is
  // compared as text.
  std::string session(int64_t start, int64_t end) {
    return R"({"start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(end) + "}";
  }
  // Sets up the document and its mirror together. The MINUTE recorded in the mirror equals the one
  // default session in the profile, 0 to 60000. Going from no run to a run also writes a heartbeat
  // at the current clock time, not at start, and sets the tick.
  void start_run(int64_t start) {
    s.write_profile(profile(start));
    set_running_timer(state, RunningTimer{"Ana", start, MINUTE});
  }
  // No value means that the file does not exist, which keeps a removed heartbeat apart from an
  // empty one.
  std::optional<std::string> beat_text() {
    if (!fs::exists(s.beat())) return std::nullopt;
    return read_file(s.beat());
  }
};

// Heartbeat and tick follow the change between no run and a run: the first change sets both up,
// the way back removes both, and swapping one run for another touches neither.
TEST_F(DataTimer, SetRunningTimerKeepsHeartbeatAndTickInStep) {
  set_running_timer(state, std::nullopt);  // none to none: nothing
  EXPECT_TRUE(desktop.calls.empty());
  EXPECT_FALSE(beat_text());

  // The run began five seconds ago, yet the first heartbeat is the present time: it says when the
  // program was last alive, not when work began.
  set_running_timer(state, RunningTimer{"Ana", t0 - 5000, 0});
  EXPECT_EQ(state.last_beat, t0);
  EXPECT_EQ(beat_text(), std::to_string(t0));
  EXPECT_EQ(desktop.timers.at(TIMER_TICK), 60000u);

  // The clock moves first so that a wrongly renewed heartbeat would show up as t0 + MINUTE.
  s.clock.advance(MINUTE);
  set_running_timer(state, RunningTimer{"Bo", t0, 7});  // only the record changes
  EXPECT_EQ(state.running_timer, (RunningTimer{"Bo", t0, 7}));
  EXPECT_EQ(state.last_beat, t0);
  EXPECT_EQ(beat_text(), std::to_string(t0));
  EXPECT_EQ(desktop.count("timer_set"), 1u);

  set_running_timer(state, std::nullopt);
  EXPECT_FALSE(state.running_timer);
  EXPECT_FALSE(beat_text());
  EXPECT_FALSE(desktop.timers.contains(TIMER_TICK));
  EXPECT_EQ(desktop.count("timer_kill 1"), 1u);
}

// The stamp is signed throughout; recovery reads negative heartbeats too, as its table below
// shows.
TEST_F(DataTimer, NegativeHeartbeatIsWrittenWithItsSign) {
  state.last_beat = -1234;
  write_beat(state);
  EXPECT_EQ(beat_text(), "-1234");
}

// The recorded time sums only sessions that are objects with an end after their start. In the
// first row 60000 and 1 count, while the reversed, the zero-length and the non-object entries add
// nothing, giving 60001. Ids match across number and text, and a start given as text with a space
// after it is still read. A run without a matching commission object gives no timer.
TEST_F(DataTimer, ReloadTable) {
  const int64_t S = t0 - 10 * MINUTE;
  const std::string s_start = std::to_string(S);
  struct Case {
    std::string name;
    std::optional<std::string> doc;  // none: no active profile
    std::optional<RunningTimer> timer;
  } cases[] = {
      {"run of c1", profile(S, R"([{"start":0,"end":60000},{"start":100,"end":50},{"start":5,"end":5},"x",[1],{"start":1,"end":2}])"),
       RunningTimer{"Ana", S, 60001}},
      {"sessions a string", profile(S, R"("lots")"), RunningTimer{"Ana", S, 0}},
      {"no sessions", R"({"running":{"id":"c1","start":)" + s_start + R"(},"commissions":[{"id":"c1"}]})",
       RunningTimer{"", S, 0}},
      {"titled commission", R"({"running":{"id":"c1","start":1},"commissions":[{"id":"c1","title":"Dragon portrait","client":"Ana"}]})",
       RunningTimer{"Dragon portrait \u2014 Ana", 1, 0}},
      {"number id against text id", R"({"running":{"id":17,"start":)" + s_start + R"(},"commissions":[{"id":"17","client":"Kim"}]})",
       RunningTimer{"Kim", S, 0}},
      {"text id against number id", R"({"running":{"id":"17","start":")" + s_start + R"( "},"commissions":[{"id":17,"client":"Kim"}]})",
       RunningTimer{"Kim", S, 0}},
      {"first match wins", R"({"running":{"id":"a","start":1},"commissions":["a",{"id":"a","client":"One"},{"id":"a","client":"Two"}]})",
       RunningTimer{"One", 1, 0}},
      {"extreme sessions saturate",
       R"({"running":{"id":"a","start":1},"commissions":[{"id":"a","sessions":[{"start":-9223372036854775808,"end":9223372036854775807},{"start":0,"end":5}]}]})",
       RunningTimer{"", 1, std::numeric_limits<int64_t>::max()}},
      {"running null", R"({"running":null,"commissions":[{"id":"c1"}]})", std::nullopt},
      {"running a text", R"({"running":"c1","commissions":[{"id":"c1"}]})", std::nullopt},
      {"no such commission", R"({"running":{"id":"c9","start":1},"commissions":[{"id":"c1"}]})", std::nullopt},
      {"commissions not an array", R"({"running":{"id":"c1","start":1},"commissions":{"id":"c1"}})", std::nullopt},
      {"unreadable document", "{\"running\":", std::nullopt},
      {"no active profile", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A leftover run is planted so that the rows expecting none prove that the mirror was cleared,
    // not merely never set.
    state.running_timer = RunningTimer{"previous", 0, 0};
    // Without this the last row, which writes no document, would still read the profile of the row
    // before.
    state.current_profile.reset();
    if (c.doc) s.write_profile(*c.doc);
    reload_running_timer(state);
    EXPECT_EQ(state.running_timer, c.timer);
  }
}

// The end comes from the argument and updatedAt from the clock. The clock is moved a minute past
// t0 to tell them apart: the session ends at t0, the document is stamped t0 + MINUTE.
TEST_F(DataTimer, StopRecordsTheSessionAndClearsTheRunInPlace) {
  const int64_t S = t0 - 10 * MINUTE;
  s.write_profile(profile(S));
  set_presence(state.presence, "42", R"({"details":"Ana"})");
  // Read after set_presence, so that the difference below counts only what the stop itself does.
  const uint64_t calls = state.presence.calls();
  s.clock.advance(MINUTE);
  stop_running_timer(state, t0);
  const std::string sessions = "[" + session(0, 60000) + "," + session(S, t0) + "]";
  EXPECT_EQ(s.profile_text(), ended(sessions, t0 + MINUTE));
  // The text from before the edit is kept beside the profile as a backup.
  EXPECT_EQ(read_file(profile_path(state.paths, "main").string() + ".bak"), profile(S));
  EXPECT_EQ(state.presence.calls(), calls + 1);
  // Stopping clears the shown activity but keeps the application id.
  EXPECT_EQ(state.presence.wanted_activity(), std::nullopt);
  EXPECT_EQ(state.presence.wanted_app_id(), "42");
}

// The run is ended even when no session can be stored. A missing sessions key is created, but a
// string or null there is left as it is. The dirty flag is set only where sync is an object: {}
// gains it, [1] does not. A run of 999 ms is dropped, being under 1000. With the smallest possible
// start, end minus start would overflow, yet the session is stored with its stamps unchanged.
TEST_F(DataTimer, StopTable) {
  const int64_t S = t0 - 10 * MINUTE;
  const std::string S_text = std::to_string(S), T = std::to_string(t0);
  struct Case {
    std::string name, doc, after;  // after: "" when the document must stay as it was
  } cases[] = {
      {"sessions missing: added at the end",
       R"({"running":{"id":"c1","start":)" + S_text + R"(},"commissions":[{"id":"c1","client":"Ana"}]})",
       R"({"running":null,"commissions":[{"id":"c1","client":"Ana","sessions":[)" + session(S, t0) + R"(]}],"updatedAt":)" + T + "}"},
      {"sessions a string",
       R"({"running":{"id":"c1","start":)" + S_text + R"(},"commissions":[{"id":"c1","sessions":"x"}],"sync":[1]})",
       R"({"running":null,"commissions":[{"id":"c1","sessions":"x"}],"sync":[1],"updatedAt":)" + T + "}"},
      {"sessions null stays",
       R"({"running":{"id":"c1","start":)" + S_text + R"(},"commissions":[{"id":"c1","sessions":null}]})",
       R"({"running":null,"commissions":[{"id":"c1","sessions":null}],"updatedAt":)" + T + "}"},
      {"number id matches text id",
       R"({"commissions":[{"id":"17","sessions":[]}],"running":{"start":)" + S_text + R"(,"id":17}})",
       R"({"commissions":[{"id":"17","sessions":[)" + session(S, t0) + R"(]}],"running":null,"updatedAt":)" + T + "}"},
      {"under one second: no session",
       R"({"running":{"id":"c1","start":)" + std::to_string(t0 - 999) + R"(},"commissions":[{"id":"c1","sessions":[]}],"sync":{}})",
       R"({"running":null,"commissions":[{"id":"c1","sessions":[]}],"sync":{"dirty":true},"updatedAt":)" + T + "}"},
      {"no commission",
       R"({"running":{"id":"c2","start":)" + S_text + R"(},"commissions":[{"id":"c1","sessions":[]}]})",
       R"({"running":null,"commissions":[{"id":"c1","sessions":[]}],"updatedAt":)" + T + "}"},
      {"extreme start: no overflow",
       R"({"running":{"id":"c1","start":-9223372036854775808},"commissions":[{"id":"c1"}]})",
       R"({"running":null,"commissions":[{"id":"c1","sessions":[{"start":-9223372036854775808,"end":)" + T + R"(}]}],"updatedAt":)" + T + "}"},
      {"running null: nothing written", R"({"running":null,"commissions":[]})", ""},
      {"running absent: nothing written", R"({"commissions":[]})", ""},
      {"running an array: nothing written", R"({"running":["c1"]})", ""},
      {"unreadable: nothing written", R"({"running":{"id":"c1","start":1})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.write_profile(c.doc);
    const uint64_t calls = state.presence.calls();
    stop_running_timer(state, t0);
    EXPECT_EQ(s.profile_text(), c.after.empty() ? c.doc : c.after);
    // Presence is cleared once when a run was found and left alone when there was none to end.
    EXPECT_EQ(state.presence.calls(), calls + (c.after.empty() ? 0 : 1));
  }
}

TEST_F(DataTimer, StopWithAFailedWriteKeepsTheDocumentAndStillClearsPresence) {
  s.write_profile(profile(t0 - MINUTE));
  // A directory in the place of the temporary file makes it impossible to write there, so the save
  // fails before the profile is replaced.
  fs::create_directory(profile_path(state.paths, "main").string() + ".tmp");
  const uint64_t calls = state.presence.calls();
  stop_running_timer(state, t0);
  EXPECT_EQ(s.profile_text(), profile(t0 - MINUTE));
  // Clearing presence therefore depends on a run having been found, not on the save having worked.
  EXPECT_EQ(state.presence.calls(), calls + 1);
}

TEST_F(DataTimer, TickRenewsTheHeartbeat) {
  start_run(t0);
  s.clock.advance(MINUTE);
  heartbeat_tick(state);
  EXPECT_EQ(state.last_beat, t0 + MINUTE);
  EXPECT_EQ(beat_text(), std::to_string(t0 + MINUTE));
  // The gap is measured from the last heartbeat, t0 + MINUTE, and not from the start of the run,
  // so this tick at t0 + 6 minutes is exactly at the limit.
  s.clock.advance(5 * MINUTE);  // exactly five minutes is not yet stale
  heartbeat_tick(state);
  EXPECT_EQ(state.last_beat, t0 + 6 * MINUTE);
  EXPECT_TRUE(state.running_timer);
}

TEST_F(DataTimer, SleepWithTheWindowHiddenEndsTheRunAtTheLastHeartbeat) {
  s.open_window(/*visible=*/false);
  start_run(t0);
  s.clock.advance(MINUTE);
  heartbeat_tick(state);
  s.clock.advance(20 * MINUTE);
  heartbeat_tick(state);
  // The last heartbeat was at t0 + 1 minute and the next tick came 20 minutes later, so one minute
  // is recorded and the sleep is not counted. The document is still stamped with the time of that
  // late tick, t0 + 21 minutes.
  const std::string sessions = "[" + session(0, 60000) + "," + session(t0, t0 + MINUTE) + "]";
  EXPECT_EQ(s.profile_text(), ended(sessions, t0 + 21 * MINUTE));
  EXPECT_FALSE(state.running_timer);
  EXPECT_FALSE(beat_text());
  EXPECT_FALSE(desktop.timers.contains(TIMER_TICK));
  EXPECT_TRUE(desktop.posted_json.empty());
}

TEST_F(DataTimer, SleepWithTheWindowVisibleAsksThePageEveryTickWithTheSameTime) {
  s.open_window(/*visible=*/true);
  start_run(t0);
  s.clock.advance(MINUTE);
  heartbeat_tick(state);
  s.clock.advance(20 * MINUTE);
  heartbeat_tick(state);
  // While the page has not yet ended the run, the heartbeat must stay where it was. Renewing it
  // would make the gap look short at this tick, and the request to stop would not be repeated.
  s.clock.advance(MINUTE);
  heartbeat_tick(state);
  const std::string stop_at = R"({"type":"stopAt","t":)" + std::to_string(t0 + MINUTE) + "}";
  EXPECT_EQ(desktop.posted_json, (std::vector<std::string>{stop_at, stop_at}));
  EXPECT_EQ(state.last_beat, t0 + MINUTE);
  EXPECT_EQ(beat_text(), std::to_string(t0 + MINUTE));
  EXPECT_TRUE(state.running_timer);
  EXPECT_EQ(s.profile_text(), profile(t0));  // the page ends the run itself
}

// A refused message is handled like a hidden window: the host ends the run itself. The only
// heartbeat dates from t0, the very start of the run, so the session would have no length.
TEST_F(DataTimer, SleepWithTheWindowVisibleButThePostRefusedEndsTheRun) {
  s.open_window(/*visible=*/true);
  desktop.post_fails = true;
  start_run(t0);
  s.clock.advance(6 * MINUTE);
  heartbeat_tick(state);
  const std::string sessions = "[" + session(0, 60000) + "]";  // the run lasted under a second
  EXPECT_EQ(s.profile_text(), ended(sessions, t0 + 6 * MINUTE));
  EXPECT_FALSE(state.running_timer);
}

// The wall clock set during a 30-minute run: the session still has its true length, the
// stored start follows the clock (the host moves it without a page, the page is told with one),
// and the run is not taken for a sleep.
TEST_F(DataTimer, WorkedTimeSurvivesTheClockBeingSet) {
  struct Case {
    const char* name;
    int64_t set_by;
  } cases[] = {{"back 2 hours", -120 * MINUTE}, {"back 10 minutes", -10 * MINUTE}, {"forward 3 minutes", 3 * MINUTE},
               {"forward 2 hours", 120 * MINUTE}};
  for (const auto& c : cases) {
    for (bool page : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (page ? ", page shown" : ", in the tray"));
      // A state of its own for each pass, since the clock set in one pass must not carry over into
      // the next.
      test::DataState fresh;
      AppState& st = fresh.state;
      if (page) fresh.open_window(/*visible=*/true);
      const int64_t start = fresh.clock.now;
      fresh.write_profile(profile(start));
      set_running_timer(st, RunningTimer{"Ana", start, MINUTE});
      for (int minute = 1; minute <= 30; ++minute) {
        fresh.clock.advance(MINUTE);
        // Only the wall clock jumps here, whereas advance stands for time that really passes. A
        // set of 2 hours forward is far beyond the five-minute limit, yet must be told apart from
        // a sleep.
        if (minute == 10) fresh.clock.set_wall(fresh.clock.now + c.set_by);
        heartbeat_tick(st);
      }
      ASSERT_TRUE(st.running_timer) << "a clock set is no sleep";
      // Thirty ticks of one minute plus the minute recorded before make 31, whatever the clock was
      // set to.
      EXPECT_EQ(running_elapsed(*st.running_timer, fresh.clock.now), 31 * MINUTE);
      EXPECT_EQ(st.running_timer->start, start + c.set_by);
      EXPECT_EQ(read_file(fresh.beat()), std::to_string(fresh.clock.now));
      if (page) {
        // The shift is signed and sent once, at the tick that notices it: 10 minutes back is
        // -600000. Later ticks must not send it again, or the page would move its start twice.
        EXPECT_EQ(fresh.desktop.posted_json,
                  std::vector<std::string>{R"({"type":"clock","shift":)" + std::to_string(c.set_by) + "}"});
        EXPECT_EQ(fresh.profile_text(), profile(start)) << "the page moves its own start";
        continue;
      }
      EXPECT_EQ(json_int((*parse_object(fresh.profile_text()))["running"], "start"), start + c.set_by);
      stop_running_timer(st, fresh.clock.now);
      // Stopping edits the document only; the mirror, its heartbeat and its tick are cleared by
      // this separate call.
      set_running_timer(st, std::nullopt);
      auto doc = *parse_object(fresh.profile_text());
      // Commission 1 is c1, and session 1 is the new one, after the minute that was already there.
      // Start and end have both moved by the same shift, so their difference is still the 30
      // minutes worked.
      const Json& stored = doc["commissions"][1]["sessions"][1];
      EXPECT_EQ(json_int(stored, "end") - json_int(stored, "start"), 30 * MINUTE);
      EXPECT_EQ(json_int(stored, "end"), fresh.clock.now);
    }
  }
}

// A heartbeat later than now (a clock set back, a copied data folder) counts as now: the
// session ends when it is stopped, never at the heartbeat.
TEST_F(DataTimer, AHeartbeatAheadOfTheClockCountsAsNow) {
  const int64_t start = t0 - 30 * MINUTE;
  constexpr int64_t YEAR = 365LL * 24 * 60 * MINUTE;
  struct Case {
    std::string name;
    std::string beat;
    int64_t end;  // where the recorded session ends
  } cases[] = {
      {"an hour ahead", std::to_string(t0 + 60 * MINUTE), t0 + 5 * MINUTE},
      {"a year ahead", std::to_string(t0 + YEAR), t0 + 5 * MINUTE},
      {"the largest integer", std::to_string(std::numeric_limits<int64_t>::max()), t0 + 5 * MINUTE},
      {"two minutes old", std::to_string(t0 - 2 * MINUTE), t0 + 5 * MINUTE},
      {"stale", std::to_string(t0 - 10 * MINUTE), t0 - 10 * MINUTE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DataState fresh;
    fresh.write_profile(profile(start));
    write_file(fresh.beat(), c.beat);
    AppState& st = fresh.state;
    (void)recover_stale_timer(st);
    // Recovery has to come before this call, because reloading a run writes a new heartbeat over
    // the old one that recovery judges.
    reload_running_timer(st);
    fresh.clock.advance(5 * MINUTE);
    // In the stale row recovery has already closed the run at its heartbeat, so this finds nothing
    // to end and the stored session stays as it is. In the other rows the session ends here, five
    // minutes after t0.
    end_running_timer(st, fresh.clock.now);
    EXPECT_FALSE(st.running_timer);
    auto doc = *parse_object(fresh.profile_text());
    EXPECT_EQ(doc["commissions"][1]["sessions"][1], Json::parse(session(start, c.end)));
    EXPECT_FALSE(fs::exists(fresh.beat()));
  }
}

// A tick without a run must not bring back the heartbeat file that ending the run removed.
TEST_F(DataTimer, ATickAfterTheRunEndedWritesNoHeartbeat) {
  heartbeat_tick(state);
  EXPECT_FALSE(beat_text());
  EXPECT_EQ(state.last_beat, 0);
}

// The run ends only if the heartbeat is a readable number more than five minutes old. Surrounding
// white space and a plus sign are accepted. Text that is no number, or too large for 64 bits,
// counts as no heartbeat and the run goes on. The smallest integer lies before the start of the
// run, so the run is closed without a session of negative length.
TEST_F(DataTimer, RecoverStaleTimerTable) {
  const int64_t S = t0 - 60 * MINUTE;
  struct Case {
    std::string name;
    std::optional<std::string> beat;
    enum Outcome { resumes, ends_at_beat, ends_without_session } outcome;
    // Recovery uses the file up, even when its text is no number; it stays only when its bytes are
    // not valid UTF-8.
    bool beat_remains;
  } cases[] = {
      {"ten minutes old", std::to_string(t0 - 10 * MINUTE), Case::ends_at_beat, false},
      {"two minutes old", std::to_string(t0 - 2 * MINUTE), Case::resumes, false},
      {"exactly five minutes", std::to_string(t0 - 5 * MINUTE), Case::resumes, false},
      {"white space around", " \t+" + std::to_string(t0 - 10 * MINUTE) + "\r\n", Case::ends_at_beat, false},
      {"from the future", std::to_string(t0 + 10 * MINUTE), Case::resumes, false},
      {"before the run began", "-9223372036854775808", Case::ends_without_session, false},
      {"not a number", "soon", Case::resumes, false},
      {"empty", "", Case::resumes, false},
      {"too large", "99999999999999999999", Case::resumes, false},
      {"not UTF-8", "1\xFF", Case::resumes, true},
      {"missing", std::nullopt, Case::resumes, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.write_profile(profile(S));
    // The row with invalid bytes leaves its file behind, which the row without a heartbeat must
    // not find. Removing a file that does not exist is no error.
    fs::remove(s.beat());
    if (c.beat) write_file(s.beat(), *c.beat);
    recover_stale_timer(state);
    std::string sessions = "[" + session(0, 60000);
    if (c.outcome == Case::ends_at_beat) sessions += "," + session(S, *parse_int64(*c.beat));
    sessions += "]";
    // The session ends at the heartbeat, but updatedAt is t0, the moment of recovery.
    EXPECT_EQ(s.profile_text(), c.outcome == Case::resumes ? profile(S) : ended(sessions, t0));
    EXPECT_EQ(fs::exists(s.beat()), c.beat_remains);
  }
}

TEST_F(DataTimer, StartUpAfterACrashResumesOrEndsTheRun) {
  const int64_t S = t0 - 30 * MINUTE;
  // Four minutes since the heartbeat: the run goes on, the time closed counts as work.
  s.write_profile(profile(S));
  write_file(s.beat(), std::to_string(t0 - 4 * MINUTE));
  recover_stale_timer(state);
  reload_running_timer(state);
  ASSERT_EQ(state.running_timer, (RunningTimer{"Ana", S, MINUTE}));
  EXPECT_EQ(running_elapsed(*state.running_timer, t0), 31 * MINUTE);
  // Reloading went from no run to a run, so a new heartbeat is written and the tick is set, just
  // as for a run started by hand.
  EXPECT_EQ(beat_text(), std::to_string(t0));
  EXPECT_TRUE(desktop.timers.contains(TIMER_TICK));

  // Ten minutes: the session ends at the heartbeat and no timer is shown.
  set_running_timer(state, std::nullopt);
  // Written after the mirror is cleared, since clearing deletes the heartbeat file. The profile
  // still holds the run, because only the mirror was reset.
  write_file(s.beat(), std::to_string(t0 - 10 * MINUTE));
  recover_stale_timer(state);
  reload_running_timer(state);
  EXPECT_FALSE(state.running_timer);
  EXPECT_FALSE(beat_text());
}

TEST_F(DataTimer, PauseAsksThePageWhenItCan) {
  pause_running_timer(state);  // no run: nothing at all
  EXPECT_TRUE(desktop.calls.empty());

  s.open_window(/*visible=*/true);
  start_run(t0 - 10 * MINUTE);
  pause_running_timer(state);
  EXPECT_EQ(desktop.posted_json, std::vector<std::string>{R"({"type":"pause"})"});
  // Sending the request changes nothing by itself: mirror and document keep the run until the page
  // ends it.
  EXPECT_TRUE(state.running_timer);
  EXPECT_EQ(s.profile_text(), profile(t0 - 10 * MINUTE));
}

TEST_F(DataTimer, PauseWithoutAWebViewEndsTheRunNow) {
  start_run(t0 - 10 * MINUTE);
  s.clock.advance(MINUTE);
  pause_running_timer(state);
  // A pause ends the session at the present time, t0 + 1 minute, and not at the last heartbeat,
  // t0, as a sleep does.
  const std::string sessions = "[" + session(0, 60000) + "," + session(t0 - 10 * MINUTE, t0 + MINUTE) + "]";
  EXPECT_EQ(s.profile_text(), ended(sessions, t0 + MINUTE));
  EXPECT_FALSE(state.running_timer);
  EXPECT_FALSE(beat_text());
}

// The one-second minimum applies to a pause as well: 400 ms leave no session, but the run is still
// cleared and the document stamped.
TEST_F(DataTimer, APauseUnderOneSecondRecordsNoSession) {
  start_run(t0);
  s.clock.advance(400);
  pause_running_timer(state);
  EXPECT_EQ(s.profile_text(), ended("[" + session(0, 60000) + "]", t0 + 400));
  EXPECT_FALSE(state.running_timer);
}

// The limit is 64 UTF-16 units, with the ellipsis counted. With both parts too long, 3 units go to
// the separator and 24 to the client, leaving 37 for the title: 36 letters and an ellipsis. A
// short client such as "Ana Torres" takes only its 10, so the title gets 51. In the emoji row 63
// units are free before the ellipsis, but 62 letters leave room for just half an emoji, so it is
// dropped.
TEST(DataTimerText, RunLabelNamesTheCommissionThenItsClient) {
  const std::string long_title(80, 't');
  const std::string long_client(40, 'c');
  struct Case {
    std::string title, client, label;
  } cases[] = {
      {"Dragon portrait", "Ana Torres", "Dragon portrait \u2014 Ana Torres"},
      {"  Dragon portrait ", " Ana ", "Dragon portrait \u2014 Ana"},
      {"", "Ana Torres", "Ana Torres"},
      {"   ", "Ana", "Ana"},
      {"Logo", "", "Logo"},
      {long_title, "", std::string(63, 't') + "\u2026"},
      // A long title gives way to the client, which keeps at least 24 units.
      {long_title, "Ana Torres", std::string(50, 't') + "\u2026 \u2014 Ana Torres"},
      {long_title, long_client, std::string(36, 't') + "\u2026 \u2014 " + std::string(23, 'c') + "\u2026"},
      // Cut at whole characters: an emoji needs two units and is never split.
      {std::string(62, 'e') + "\U0001F409\U0001F409", "", std::string(62, 'e') + "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " / " + c.client);
    std::string label = run_label(c.title, c.client);
    EXPECT_EQ(label, c.label);
    // Counted in UTF-16 units because the UTF-8 text is longer: an ellipsis is one unit but three
    // bytes. The label may stay under the limit when a whole character did not fit.
    EXPECT_LE(utf8_to_utf16(label).size(), RUN_LABEL_UNITS);
  }
}

// Seconds are cut off, not rounded, so 59999 ms is still 0 min. From one hour on, the minutes have
// two digits, and hours run on past 24 without turning into days: 45296000 ms is 12 h 34 min 56 s
// and shows as 12 h 34 min.
TEST(DataTimerText, FormatDurationTable) {
  struct Case {
    int64_t ms;
    std::string text;
  } cases[] = {
      {0, "0 min"},           {59999, "0 min"},          {60000, "1 min"},
      {3599999, "59 min"},    {3600000, "1 h 00 min"},   {3900000, "1 h 05 min"},
      {45296000, "12 h 34 min"}, {45000000, "12 h 30 min"}, {360000000, "100 h 00 min"},
      {std::numeric_limits<int64_t>::max(), "2562047788015 h 12 min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_duration(c.ms), c.text) << c.ms;
  }
}

// Elapsed time is now minus start, at least 0, plus the recorded time: 3000 - 1000 + 500 = 2500.
// The last two cases would overflow in the subtraction and in the addition respectively, and both
// stop at the largest integer.
TEST(DataTimerText, ElapsedSaturates) {
  constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(running_elapsed({"", 1000, 500}, 3000), 2500);
  EXPECT_EQ(running_elapsed({"", 5000, 500}, 3000), 500);  // a start in the future counts 0
  EXPECT_EQ(running_elapsed({"", std::numeric_limits<int64_t>::min(), 0}, 3000), I64_MAX);
  EXPECT_EQ(running_elapsed({"", 0, I64_MAX}, 3000), I64_MAX);
}

}  // namespace
}  // namespace tarvelle
