// Away time: idle, lock and sleep during a run on the fake desktop, the spans kept in away.txt,
// their delivery to the page or as a notice, the tooltip, the settings, and the Windows mapping.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/away.h"
#include "app/away_idle.h"
#include "app/running_timer.h"
#include "app/tray.h"
#include "app_harness.h"
#include "data/timer.h"

namespace tarvelle {
namespace {

using test::AppHarness;
using test::Notice;

// In milliseconds, and signed so that offsets back from the clock, such as -4 * MINUTE in the lock
// cases, stay plain arithmetic.
constexpr int64_t MINUTE = 60000;

// Tests compare this text whole with what was posted, so the order of the keys and the absence of
// spaces matter as much as the values.
std::string away_json(int64_t from, int64_t to, std::string_view reason) {
  return R"({"type":"away","from":)" + std::to_string(from) + R"(,"to":)" + std::to_string(to) + R"(,"reason":")" +
         std::string(reason) + R"("})";
}

// A program started hidden (or shown) with a run of "Ana" going on since 30 minutes ago.
struct AwayRunner {
  AppHarness h;
  // Taken once, at construction, so the run grows as a test moves the clock: after two one-minute
  // ticks the tooltip says 32 min.
  int64_t run_start = h.clock.now - 30 * MINUTE;

  // Writes both files before the program starts, since start-up reads the settings and the run
  // from them. The away argument is raw JSON for the "away" key; when empty the key is left out
  // and the defaults hold (10 idle minutes, locks count, sleep ends the run). A failed ASSERT
  // leaves only this function, and the calling test goes on.
  void start(std::string_view away = "", bool hidden = true) {
    std::string app = R"({"current":"main","lang":"en")";
    if (!away.empty()) app += R"(,"away":)" + std::string(away);
    h.write("app.json", app + "}");
    h.write("profiles/main.json", R"({"running":{"id":"c1","start":)" + std::to_string(run_start) +
                                      R"(},"commissions":[{"id":"c1","client":"Ana","sessions":[]}]})");
    std::vector<std::string> args;
    if (hidden) args.push_back("--hidden");
    ASSERT_TRUE(h.start(args).run_loop);
    ASSERT_TRUE(h.state().running_timer);
  }
  AwayState& away() { return h.state().away; }
  // Moves the clock first, so the handler sees the time as already passed. An idle query made by
  // the tick stays open until the test answers it with idle().
  void tick(int64_t ms = MINUTE) {
    h.clock.advance(ms);
    h.app->on_timer(TIMER_TICK);
  }
  // Plays the desktop's answer to an idle query: the last input was ms ago. The value must not be
  // negative, as the cast would turn it into a huge idle time.
  void idle(int64_t ms) { h.app->on_idle_time(static_cast<uint64_t>(ms)); }
  // A missing file reads as empty text, so a comparison with "" holds whether the file was never
  // written, was removed or has no lines.
  std::string file() { return h.exists("away.txt") ? h.read("away.txt") : ""; }
};

// Inheriting the runner lets a test use its members directly. Tests that loop over cases build an
// AwayRunner for each one instead, so no spans, notices or query counts carry over.
class AwayRun : public testing::Test, public AwayRunner {};

TEST(AwayFile, ReadsWhatItWritesAndDropsWhatIsNotASpan) {
  // The open span has 0 as its end in memory and an empty second field in the file: "950,,lock".
  const AwayFile two{{{100, 200, AwayReason::Idle}, {300, 900, AwayReason::Sleep}}, AwaySpan{950, 0, AwayReason::Lock}};
  EXPECT_EQ(format_away_file(two), "100,200,idle\n300,900,sleep\n950,,lock\n");
  EXPECT_EQ(parse_away_file(format_away_file(two)), two);

  // A bad line is dropped without harm to the rest: an unknown reason, a missing or extra field, a
  // number that does not parse or overflows, an end not after the start (5,5 is no span). Blanks
  // around numbers, CRLF and negative times are accepted. Of two open lines the later one wins, so
  // 8 replaces 7.
  struct Case {
    std::string text;
    AwayFile file;
  } cases[] = {
      {"", {}},
      {"100,200,lock\r\n", {{{100, 200, AwayReason::Lock}}, std::nullopt}},
      {"100,200,nap\n100,200\n,200,idle\n100,x,idle\n200,100,idle\n5,5,idle\n1,2,idle,", {}},
      {" 100 , 200 ,idle", {{{100, 200, AwayReason::Idle}}, std::nullopt}},
      {"7,,idle\n8,,sleep\n", {{}, AwaySpan{8, 0, AwayReason::Sleep}}},  // one span is open at a time
      {"-5,3,idle", {{{-5, 3, AwayReason::Idle}}, std::nullopt}},
      {"99999999999999999999,1,idle", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_away_file(c.text), c.file) << c.text;

  // The spans start at 0, 10, 20 and so on up to 240. The first one kept starts at 50, which is i
  // = 5, so the five oldest were dropped and the newest stayed.
  std::string many;
  for (int i = 0; i < 25; ++i) many += std::to_string(i * 10) + "," + std::to_string(i * 10 + 5) + ",idle\n";
  AwayFile kept = parse_away_file(many);
  ASSERT_EQ(kept.spans.size(), MAX_PENDING_AWAY);
  EXPECT_EQ(kept.spans.front().from, 50);  // the oldest beyond the limit stay worked time
}

TEST(AwaySpans, ClippedToNowAndTheRunAndMerged) {
  constexpr int64_t NOW = 1000 * MINUTE;
  const AwayReason I = AwayReason::Idle, L = AwayReason::Lock, S = AwayReason::Sleep;
  // Merged spans take the reason of the one that starts first: idle 10-30 and lock 20-40 become
  // idle 10-40, and touching ends merge too. The start of the run cuts only a span that straddles
  // it: with a run from 400, 0-500 becomes 400-500, while 100-200 belongs to an earlier run and
  // stays whole.
  struct Case {
    std::string name;
    std::vector<AwaySpan> spans;
    std::optional<int64_t> run_start;
    std::vector<AwaySpan> tidy;
  } cases[] = {
      {"apart, in order", {{10, 20, I}, {30, 40, L}}, std::nullopt, {{10, 20, I}, {30, 40, L}}},
      {"out of order", {{30, 40, L}, {10, 20, I}}, std::nullopt, {{10, 20, I}, {30, 40, L}}},
      {"overlapping", {{10, 30, I}, {20, 40, L}}, std::nullopt, {{10, 40, I}}},
      {"touching", {{10, 20, I}, {20, 30, S}}, std::nullopt, {{10, 30, I}}},
      {"one inside another", {{10, 50, L}, {20, 30, I}}, std::nullopt, {{10, 50, L}}},
      {"ending after now", {{NOW - 10, std::numeric_limits<int64_t>::max(), I}}, std::nullopt, {{NOW - 10, NOW, I}}},
      {"wholly after now", {{NOW + 10, NOW + 20, I}}, std::nullopt, {}},
      {"reaching back before the run", {{0, 500, I}}, 400, {{400, 500, I}}},
      {"of an earlier run", {{100, 200, I}}, 400, {{100, 200, I}}},
      {"from the dawn of time", {{std::numeric_limits<int64_t>::min(), 50, S}}, std::nullopt,
       {{std::numeric_limits<int64_t>::min(), 50, S}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tidy_away_spans(c.spans, NOW, c.run_start), c.tidy);
  }
  // Span i covers minutes i to i + 20, so together they cover 0 to 39. Adding up the lengths would
  // give 400 minutes, which is why the total has to be taken after merging.
  std::vector<AwaySpan> twenty;  // twenty 20-minute spans, each a minute after the last
  for (int i = 0; i < 20; ++i) twenty.push_back({i * MINUTE, (i + 20) * MINUTE, I});
  EXPECT_EQ(away_total_ms(twenty, NOW, std::nullopt), 39 * MINUTE);
  // The length of this span does not fit in int64_t, and a plain subtraction would overflow; the
  // total stops at the largest value instead.
  EXPECT_EQ(away_total_ms({{std::numeric_limits<int64_t>::min(), NOW, I}}, NOW, std::nullopt),
            std::numeric_limits<int64_t>::max());
}

// away.txt is outside input: the tray never adds overlapping spans or counts beyond now.
TEST(AwayTray, HostileSpansStaySane) {
  struct Case {
    std::string name;
    std::string file;
    std::string tooltip;
  } cases[] = {
      {"an absurd end", "", "Away 10 min — open to keep or discard\nTarvelle"},
      {"twenty overlapping spans", "", "Away 39 min — open to keep or discard\nTarvelle"},
  };
  // Used only for its clock: the file texts are built from this time, so the expected minutes rely
  // on each case's own harness starting at the same time.
  AppHarness probe;
  const int64_t now = probe.clock.now;
  // The end is the largest int64_t. Cut to now, it leaves the 10 minutes that the tooltip shows.
  cases[0].file = std::to_string(now - 10 * MINUTE) + ",9223372036854775807,idle\n";
  // The first span runs from 60 to 40 minutes ago and the last from 41 to 21 minutes ago. Their
  // union is 60 - 21 = 39 minutes.
  for (int i = 0; i < 20; ++i)
    cases[1].file += std::to_string(now - (60 - i) * MINUTE) + "," + std::to_string(now - (40 - i) * MINUTE) + ",lock\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.write("app.json", R"({"lang":"en"})");
    h.write("away.txt", c.file);
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    EXPECT_EQ(h.desktop.tooltip, c.tooltip);
  }
}

TEST(AwaySettings, FromAppJson) {
  // Each setting falls back to its own default when its type is wrong, so "lock":"no" and
  // "sleepEndsRun":0 both stay true, while a number is brought into range: -3 becomes 0, which is
  // off, 2.9 is cut to 2 minutes, and a huge value stops at 1440 minutes, one day.
  struct Case {
    const char* app;
    AwaySettings settings;
  } cases[] = {
      {R"({})", {600000, true, true}},
      {R"({"away":null})", {600000, true, true}},
      {R"({"away":{"idleMinutes":25,"lock":false,"sleepEndsRun":false}})", {25 * MINUTE, false, false}},
      {R"({"away":{"idleMinutes":0}})", {0, true, true}},
      {R"({"away":{"idleMinutes":-3}})", {0, true, true}},
      {R"({"away":{"idleMinutes":"5"}})", {600000, true, true}},
      {R"({"away":{"idleMinutes":99999999999}})", {1440 * MINUTE, true, true}},
      {R"({"away":{"idleMinutes":2.9,"lock":"no","sleepEndsRun":0}})", {2 * MINUTE, true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_away_settings(*parse_object(c.app)), c.settings) << c.app;
}

TEST_F(AwayRun, IdlePastTheThresholdThenBackIsOneSpanAndANotice) {
  start();
  EXPECT_TRUE(h.desktop.away_listening);
  EXPECT_EQ(h.desktop.idle_queries, 1) << "a run resumed at start-up looks at once";
  // 12 minutes is past the default threshold of 10. The absence is dated from the last input, not
  // from the moment the threshold was passed or the answer came.
  idle(12 * MINUTE);
  const int64_t left = h.clock.now - 12 * MINUTE;
  EXPECT_EQ(away().episode, (AwaySpan{left, 0, AwayReason::Idle}));
  EXPECT_EQ(file(), std::to_string(left) + ",,idle\n") << "written before anything else can happen";
  EXPECT_EQ(h.desktop.return_watches, 1);

  // Two minutes pass before the return, so the span grows from 12 to 14 minutes and the run from
  // 30 to 32, the figures in the notice and the tooltip below.
  tick();
  tick();
  EXPECT_EQ(h.desktop.idle_queries, 1) << "the desktop reports the return: no polling meanwhile";
  h.app->on_user_active();
  const AwaySpan span{left, h.clock.now, AwayReason::Idle};
  EXPECT_EQ(away().pending, std::vector<AwaySpan>{span});
  EXPECT_EQ(file(), format_away_file(AwayFile{{span}, std::nullopt}));
  ASSERT_EQ(h.desktop.notices.size(), 1u);
  EXPECT_EQ(h.desktop.notices[0], (Notice{"Tarvelle", "Away 14 min while timing Ana — open to keep or discard"}));
  EXPECT_EQ(h.desktop.tooltip, "Away 14 min — open to keep or discard\nAna · 32 min");

  h.app->on_user_active();  // a second report changes nothing
  EXPECT_EQ(away().pending.size(), 1u);
  EXPECT_EQ(h.desktop.notices.size(), 1u);
}

// The next query is due when the threshold less the reported idle time has passed, because no
// sooner could the user have been idle long enough. This keeps queries few without missing an
// absence.
TEST_F(AwayRun, IdleQueriesWaitUntilTheThresholdCouldBeReached) {
  start(R"({"idleMinutes":10})");
  idle(3 * MINUTE);  // input 3 minutes ago: not before 7 minutes from now can it be 10
  for (int minute = 1; minute <= 6; ++minute) tick();
  EXPECT_EQ(h.desktop.idle_queries, 1);
  tick();
  EXPECT_EQ(h.desktop.idle_queries, 2);
  idle(9 * MINUTE + 59000);  // still short of it: asked again a second later, at the next tick
  tick();
  EXPECT_EQ(h.desktop.idle_queries, 3);
  // The same last input seen one tick later: 9 min 59 s plus a minute. The span must start at that
  // input, so the late look costs no accuracy.
  idle(10 * MINUTE + 59000);
  EXPECT_TRUE(away().episode);
  EXPECT_EQ(away().episode->from, h.clock.now - 10 * MINUTE - 59000);
}

TEST_F(AwayRun, WithoutAReportedReturnEveryTickLooksAndTheLastLookStillIdleEndsTheSpan) {
  // Set before the start, so the run begins on a desktop that cannot report a return. The host
  // must then find it by polling, and asks for no return watch.
  h.desktop.away.idle_return = false;
  start(R"({"idleMinutes":5})");
  idle(6 * MINUTE);
  const int64_t left = h.clock.now - 6 * MINUTE;
  EXPECT_EQ(h.desktop.return_watches, 0);
  tick();
  idle(7 * MINUTE);
  // The last moment at which an answer still showed the user idle. The next answer shows input
  // again, and the span ends here rather than at a guess within the minute between: 6 + 1 = 7
  // minutes in all.
  const int64_t last_seen_idle = h.clock.now;
  tick();
  EXPECT_EQ(h.desktop.idle_queries, 3);
  idle(20000);  // someone typed 20 s ago, and came back at some moment in the last minute
  EXPECT_EQ(away().pending, (std::vector<AwaySpan>{{left, last_seen_idle, AwayReason::Idle}}));
  // A click on the tray while idle also looks for the return.
  tick();
  idle(6 * MINUTE);
  // Taken after the answer above, so that the check counts only the query made by the click.
  int queries = h.desktop.idle_queries;
  h.app->on_tray(TrayMouse::MenuRequest);
  EXPECT_EQ(h.desktop.idle_queries, queries + 1);
}

TEST_F(AwayRun, ThresholdOffMeansNoIdleQueryButALockStillCounts) {
  start(R"({"idleMinutes":0})");
  EXPECT_EQ(h.desktop.idle_queries, 0);
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_EQ(h.desktop.idle_queries, 0);
  EXPECT_FALSE(away().episode);
  // With the threshold off, the lock asks for no idle time either, so the span starts at the lock
  // itself and cannot reach back to an earlier last input.
  h.app->on_session_locked(true);
  const int64_t locked = h.clock.now;
  tick(5 * MINUTE);
  h.app->on_session_locked(false);
  EXPECT_EQ(away().pending, (std::vector<AwaySpan>{{locked, h.clock.now, AwayReason::Lock}}));
  EXPECT_EQ(h.desktop.idle_queries, 0);
}

TEST_F(AwayRun, LockSpans) {
  // In the second case the input stopped 4 minutes before a lock of 5, which makes one span of 9
  // minutes with the reason Lock. A lock of 50 s leaves neither a span nor a line in away.txt.
  struct Case {
    const char* name;
    const char* settings;
    std::optional<int64_t> idle_at_lock;  // the idle answer the lock asks for
    int64_t locked_for;
    std::optional<int64_t> away_from;  // relative to the lock; none: no span
  } cases[] = {
      {"locked five minutes", "", 0, 5 * MINUTE, 0},
      {"the input had stopped before the lock", "", 4 * MINUTE, 5 * MINUTE, -4 * MINUTE},
      {"a short lock is not asked about", "", 0, 50000, std::nullopt},
      {"a locked screen does not count", R"({"lock":false})", 0, 30 * MINUTE, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AwayRunner run;
    run.start(c.settings);
    // Only one query may be out at a time. Were this one left unanswered, the lock could not send
    // its own, and the answer below would be taken for the start-up's.
    run.idle(0);  // the start-up query
    int queries = run.h.desktop.idle_queries;
    run.h.app->on_session_locked(true);
    const int64_t locked_at = run.h.clock.now;
    // When locks do not count, the lock sends no query, and an answer then would be one nobody
    // asked for.
    if (run.h.desktop.idle_queries > queries && c.idle_at_lock) run.idle(*c.idle_at_lock);
    // The repeated report must not restart the span: its start is checked against the first lock.
    // In the same way the second unlock below must not add another span.
    run.h.app->on_session_locked(true);  // a second source telling the same
    run.tick(c.locked_for);
    run.h.app->on_session_locked(false);
    run.h.app->on_session_locked(false);
    if (c.away_from) {
      EXPECT_EQ(run.away().pending, (std::vector<AwaySpan>{{locked_at + *c.away_from, run.h.clock.now, AwayReason::Lock}}));
    } else {
      EXPECT_TRUE(run.away().pending.empty());
      // The open line written during the lock must be gone too, or the next start would close it
      // as an absence.
      EXPECT_EQ(run.file(), "");
    }
    EXPECT_FALSE(run.away().episode);
  }
}

TEST_F(AwayRun, IdleThenLockedIsOneSpanFromTheLastInputToTheUnlock) {
  start();
  // The idle episode is already open when the lock comes, so the lock joins it and the reason
  // stays Idle. The span covers 11 + 1 + 10 = 22 minutes.
  idle(11 * MINUTE);
  const int64_t left = h.clock.now - 11 * MINUTE;
  tick();
  h.app->on_session_locked(true);
  h.app->on_user_active();  // the mouse moved on the lock screen: still away
  EXPECT_TRUE(away().pending.empty());
  tick(10 * MINUTE);
  h.app->on_session_locked(false);
  EXPECT_EQ(away().pending, (std::vector<AwaySpan>{{left, h.clock.now, AwayReason::Idle}}));
}

TEST(AwayLeaving, WhileAnIdleQueryIsOutIsAskedAgainAndReachesBackToTheLastInput) {
  struct Case {
    const char* name;
    AwayReason reason;
    // A plain function pointer is enough, as the lambdas capture nothing; both ways of leaving
    // then go through the very same steps.
    void (*leave)(App&);
  } cases[] = {
      {"a lock", AwayReason::Lock, [](App& app) { app.on_session_locked(true); }},
      {"a sleep", AwayReason::Sleep, [](App& app) { app.on_sleep(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AwayRunner run;
    // By default a sleep ends the run, which would leave no episode to check in the second case.
    run.start(R"({"sleepEndsRun":false})");
    ASSERT_EQ(run.h.desktop.idle_queries, 1);  // the start-up's look, not answered yet
    c.leave(*run.h.app);
    const int64_t left = run.h.clock.now;
    EXPECT_EQ(run.h.desktop.idle_queries, 1) << "one query out at a time";
    // This answer says nothing about the time between the query and leaving, so it must not move
    // the episode's start. It only frees the way for a new query.
    run.idle(0);  // the start-up's answer, read before the user left
    EXPECT_EQ(run.away().episode, (AwaySpan{left, 0, c.reason}));
    ASSERT_EQ(run.h.desktop.idle_queries, 2) << "asked again for the time before leaving";
    // The second answer moves the start back by 4 minutes and keeps the reason. It settles the
    // matter: no third query follows.
    run.idle(4 * MINUTE);
    EXPECT_EQ(run.away().episode, (AwaySpan{left - 4 * MINUTE, 0, c.reason}));
    EXPECT_EQ(run.h.desktop.idle_queries, 2);
  }
}

TEST_F(AwayRun, SleepEndsTheRunByDefaultAsBefore) {
  start();
  idle(0);
  h.app->on_sleep(true);
  // No tick falls within these 20 minutes, so the heartbeat goes stale. The tick then comes before
  // the wake report, an order in which the run must end just the same.
  h.clock.advance(20 * MINUTE);
  h.app->on_timer(TIMER_TICK);  // the stale heartbeat ends the run at the last beat
  h.app->on_sleep(false);
  EXPECT_FALSE(h.state().running_timer);
  EXPECT_TRUE(away().pending.empty());
  EXPECT_FALSE(h.desktop.away_listening);
}

TEST_F(AwayRun, SleepAsAwayTime) {
  // The last heartbeat is 30 s older than the sleep. If the sleep was reported as it began, the
  // span starts there and lasts 40 minutes. Otherwise the heartbeat is the last sign of life, and
  // the span starts at it and lasts 40 min 30 s.
  struct Case {
    const char* name;
    bool told_before;  // the sleep was reported when it began
    bool told_after;   // the wake was reported (else the tick is the first sign)
    int64_t from;      // relative to the last heartbeat before the sleep
  } cases[] = {
      {"told both", true, true, 30000},
      {"the wake shows at the tick first", true, false, 30000},
      {"both reports only after the wake", false, true, 0},
      {"never told: the stalled heartbeat", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AwayRunner run;
    run.start(R"({"sleepEndsRun":false})");
    run.idle(0);
    const int64_t beat = run.h.state().last_beat;
    run.h.clock.advance(30000);
    if (c.told_before) run.h.app->on_sleep(true);
    run.h.clock.advance(40 * MINUTE);
    // Here the sleep report arrives only after the wake. Taking its time of arrival as the start
    // would give an empty span, so the stale heartbeat has to be used.
    if (!c.told_before && c.told_after) run.h.app->on_sleep(true);
    if (c.told_after) run.h.app->on_sleep(false);
    // If the wake report has already closed the span, this tick must not take the same gap for a
    // second one; nor may the late wake report that follows.
    run.h.app->on_timer(TIMER_TICK);
    run.h.app->on_sleep(false);
    EXPECT_TRUE(run.h.state().running_timer) << "the run goes on";
    EXPECT_EQ(run.away().pending, (std::vector<AwaySpan>{{beat + c.from, run.h.clock.now, AwayReason::Sleep}}));
    // The heartbeat has to move on to now, in memory and in beat.txt, or the gap just turned into
    // a span would look like a fresh stall later.
    EXPECT_EQ(run.h.state().last_beat, run.h.clock.now);
    EXPECT_EQ(run.h.read("beat.txt"), std::to_string(run.h.clock.now));
  }
}

TEST_F(AwayRun, AHeartbeatFromBeforeThisStartStillEndsTheRun) {
  // A stop at start-up that could not be stored keeps the old heartbeat for the next tick: that
  // stall is the program's own absence, not a sleep to ask about.
  start(R"({"sleepEndsRun":false})");
  idle(0);
  const int64_t old_beat = h.clock.now - 20 * MINUTE;
  // Puts the old heartbeat back into the state. With sleepEndsRun off, a stall seen while the
  // program runs becomes a span, as in the test above; this one predates the start and must end
  // the run instead.
  resume_stalled_run(h.state(), old_beat);
  tick();
  EXPECT_FALSE(h.state().running_timer);
  EXPECT_TRUE(away().pending.empty());
  auto doc = *parse_object(h.read("profiles/main.json"));
  // The session ends at the old heartbeat, not at the tick. The run began 30 minutes ago and the
  // beat was 20 minutes ago, so 10 minutes of work are kept.
  EXPECT_EQ(doc["commissions"][0]["sessions"][0]["end"], old_beat);
}

TEST_F(AwayRun, WhileThePageIsShownTheSpanIsPostedAndTheAnswerClearsIt) {
  start("", false);
  h.finish_webview();
  h.desktop.visible = true;
  // With the page shown, the return is told by one message to the page, and the notice that a
  // hidden window would get is left out.
  idle(15 * MINUTE);
  const int64_t left = h.clock.now - 15 * MINUTE;
  h.clock.advance(2000);
  h.app->on_user_active();
  ASSERT_FALSE(h.desktop.posted_json.empty());
  EXPECT_EQ(h.desktop.posted_json.back(), away_json(left, h.clock.now, "idle"));
  EXPECT_TRUE(h.desktop.notices.empty());

  // An answer clears a span only when both its ends match. Otherwise an answer meant for another
  // span with the same start would throw this one away undecided.
  h.page(R"({"type":"awayDone","from":)" + std::to_string(left) + R"(,"to":1})");  // not that span
  EXPECT_EQ(away().pending.size(), 1u);
  h.page(R"({"type":"awayDone","from":)" + std::to_string(left) + R"(,"to":)" + std::to_string(h.clock.now) + "}");
  EXPECT_TRUE(away().pending.empty());
  // With no span left the file is removed rather than left empty, and the tooltip goes back to the
  // run alone: 30 min 2 s, shown as 30 min.
  EXPECT_FALSE(h.exists("away.txt"));
  EXPECT_EQ(h.desktop.tooltip, "Ana · 30 min");
}

TEST_F(AwayRun, SpansWaitingAreDeliveredToEachNewPageAndSurviveARestart) {
  start();
  idle(15 * MINUTE);
  const int64_t left = h.clock.now - 15 * MINUTE;
  h.app->on_user_active();
  const int64_t back = h.clock.now;
  EXPECT_EQ(h.desktop.notices.size(), 1u);

  // The next show: after the page's navigation, once.
  h.app->on_tray(TrayMouse::LeftClick);
  h.finish_webview();
  ASSERT_EQ(h.desktop.navigations.size(), 1u);
  // Counts only posts whose text is exactly this span, so other messages to the page do not
  // disturb the numbers.
  auto aways = [&] {
    size_t n = 0;
    for (const auto& j : h.desktop.posted_json) n += j == away_json(left, back, "idle");
    return n;
  };
  EXPECT_EQ(aways(), 0u) << "held back until the page listens";
  h.page(R"({"type":"awayReady"})");
  EXPECT_EQ(aways(), 1u);
  EXPECT_EQ(h.desktop.calls.back(), "webview_post_json " + away_json(left, back, "idle"));
  // Neither the reload nor the start-up script being added again sends the span. Only the page's
  // awayReady does, since a message posted earlier could reach a page that is not listening yet.
  h.page(R"({"type":"reload"})");
  h.app->on_startup_script_added(h.state().webview_generation, true, "again");
  EXPECT_EQ(aways(), 1u);
  h.page(R"({"type":"awayReady"})");
  EXPECT_EQ(aways(), 2u) << "the reloaded page asks again";

  // A restart keeps it, and a span still open when the program ended closes at the next start.
  h.app->on_session_ending();
  // Appends an open lock line by hand, as a program that ended during a lock would leave it. It
  // starts one minute after the return and the clock then moves 10 minutes, so it closes with 9
  // minutes.
  h.write("away.txt", h.read("away.txt") + std::to_string(back + MINUTE) + ",,lock\n");
  h.clock.advance(10 * MINUTE);
  AppHarness again;
  // The second program must go on from the same time, since the open span is closed at its now.
  again.clock = h.clock;
  // File by file: a recursive copy into a folder that exists fails with MinGW's library.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(h.data())) {
    const auto to = again.data() / std::filesystem::relative(entry.path(), h.data());
    if (entry.is_directory()) {
      std::filesystem::create_directories(to);
    } else {
      std::filesystem::copy_file(entry.path(), to, std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_TRUE(again.start({"--hidden"}).run_loop);
  EXPECT_EQ(again.state().away.pending, (std::vector<AwaySpan>{{left, back, AwayReason::Idle},
                                                               {back + MINUTE, again.clock.now, AwayReason::Lock}}));
  // The notice tells only of the span closed at this start, 9 minutes, while the tooltip adds the
  // one already waiting: 15 + 9 = 24. Neither names Ana, because no run is going on.
  ASSERT_EQ(again.desktop.notices.size(), 1u);
  EXPECT_EQ(again.desktop.notices[0].text, "Away 9 min — open to keep or discard");
  EXPECT_EQ(again.desktop.tooltip, "Away 24 min — open to keep or discard\nTarvelle");

  AppHarness third;  // spans only waiting, no notice: the tooltip tells of them from the start
  third.write("away.txt", format_away_file(AwayFile{{{left, back, AwayReason::Idle}}, std::nullopt}));
  ASSERT_TRUE(third.start({"--hidden"}).run_loop);
  EXPECT_TRUE(third.desktop.notices.empty());
  EXPECT_EQ(third.desktop.tooltip, "Ausente 15 min — abre para conservar o descartar\nTarvelle");  // no app.json: Spanish
}

TEST_F(AwayRun, EndingTheRunEndsTheAbsenceAndQuittingKeepsItQuietly) {
  start();
  idle(12 * MINUTE);
  const int64_t left = h.clock.now - 12 * MINUTE;
  h.app->on_tray_menu_command(TRAY_CMD_PAUSE);  // hidden: the host ends the run itself
  EXPECT_FALSE(h.state().running_timer);
  // The absence cannot outlast the run it belongs to, so it closes at the moment of the pause
  // although the user never came back.
  EXPECT_EQ(away().pending, (std::vector<AwaySpan>{{left, h.clock.now, AwayReason::Idle}}));
  EXPECT_FALSE(h.desktop.away_listening);
  h.app->on_idle_time(20 * MINUTE);  // a late answer after the run: nothing
  // Without a run there is nothing to be away from, so a lock opens no episode.
  h.app->on_session_locked(true);
  EXPECT_FALSE(away().episode);

  AwayRunner quitting;
  quitting.start();
  quitting.idle(12 * MINUTE);
  quitting.h.app->on_tray_menu_command(TRAY_CMD_QUIT);
  EXPECT_EQ(quitting.away().pending.size(), 1u);
  EXPECT_TRUE(quitting.h.desktop.notices.empty()) << "no notice as the program ends";
  // Not shown now but kept in the file, so the next start can still ask about it.
  EXPECT_NE(quitting.file(), "");
}

TEST_F(AwayRun, ADesktopThatCannotTellIsAskedAgainOnlyAtLaterTicks) {
  h.desktop.away = AwaySupport{};
  start();
  EXPECT_EQ(h.desktop.idle_queries, 0) << "nothing to ask";
  h.app->on_session_locked(true);  // a stray report is taken for what it says
  EXPECT_TRUE(away().episode);
  // The idle service comes up later: the query that was due is made then, and what it finds
  // counts only from the run's start.
  h.desktop.away = AwaySupport{true, false, true, true};
  h.app->on_away_support_changed();
  EXPECT_EQ(h.desktop.idle_queries, 1);
  // 45 minutes reach back past the run, which began 30 minutes ago. The episode opened by the lock
  // moves its start back, but stops at the start of the run.
  idle(45 * MINUTE);
  EXPECT_EQ(away().episode->from, run_start);

  AwayRunner blind;
  blind.start();
  // The desktop answers that it does not know. The next try waits for about a minute: the tick
  // after 30 s asks nothing, the one after 61 s asks again.
  blind.h.app->on_idle_time(std::nullopt);
  blind.tick(30000);
  EXPECT_EQ(blind.h.desktop.idle_queries, 1);
  blind.tick(31000);
  EXPECT_EQ(blind.h.desktop.idle_queries, 2);
}

TEST(AwayWindowsMessages, MapOntoTheDesktopEvents) {
  AppHarness h;
  // An unhandled message must return false and fire no event. The last row carries the lock's
  // wparam under another message, which shows that the message is checked and not the wparam
  // alone.
  struct Case {
    uint32_t message;
    uint64_t wparam;
    bool handled;
    const char* event;
  } cases[] = {
      {WIN32_WM_POWERBROADCAST, WIN32_PBT_APMSUSPEND, true, "sleep 1"},
      {WIN32_WM_POWERBROADCAST, WIN32_PBT_APMRESUMEAUTOMATIC, true, "sleep 0"},
      {WIN32_WM_POWERBROADCAST, WIN32_PBT_APMRESUMESUSPEND, true, "sleep 0"},
      {WIN32_WM_POWERBROADCAST, 0x000A, false, ""},  // PBT_APMPOWERSTATUSCHANGE
      {WIN32_WM_WTSSESSION_CHANGE, WIN32_WTS_SESSION_LOCK, true, "lock 1"},
      {WIN32_WM_WTSSESSION_CHANGE, WIN32_WTS_SESSION_UNLOCK, true, "lock 0"},
      {WIN32_WM_WTSSESSION_CHANGE, 0x1, false, ""},  // WTS_CONSOLE_CONNECT
      {0x0010, WIN32_WTS_SESSION_LOCK, false, ""},   // WM_CLOSE
  };
  // Notes only the two events the mapping may fire. Its text stays empty if neither comes, which
  // is what the unhandled rows expect.
  struct Recorder : DesktopEvents {
    std::string last;
    void on_close_requested() override {}
    void on_session_ending() override {}
    void on_window_moved_or_resized() override {}
    void on_window_focused() override {}
    void on_timer(int) override {}
    void on_tray(TrayMouse) override {}
    void on_tray_menu_command(int) override {}
    void on_tray_host_restarted() override {}
    void on_show_requested() override {}
    void on_webview_started(uint32_t, const Result<void>&) override {}
    void on_webview_lost(uint32_t) override {}
    void on_startup_script_added(uint32_t, bool, const std::string&) override {}
    void on_page_message(const PageMessage&) override {}
    void on_capture_finished(bool) override {}
    void on_idle_time(std::optional<uint64_t>) override {}
    void on_user_active() override {}
    void on_session_locked(bool locked) override { last = locked ? "lock 1" : "lock 0"; }
    void on_sleep(bool sleeping) override { last = sleeping ? "sleep 1" : "sleep 0"; }
    void on_away_support_changed() override {}
  };
  for (const auto& c : cases) {
    // A new recorder for each row, so an event from an earlier row cannot pass for this one's.
    Recorder events;
    EXPECT_EQ(map_away_window_message(events, c.message, c.wparam), c.handled) << c.message << " " << c.wparam;
    EXPECT_EQ(events.last, c.event);
  }
  // GetLastInputInfo's ticks wrap every 49.7 days.
  EXPECT_EQ(idle_ms_from_ticks(5000, 2000), 3000u);
  // 0xFFFFFC18 is 1000 ms before the 32-bit counter wraps and now is 1000 ms after it. Unsigned
  // 32-bit subtraction gives 2000, where a wider type would give a wrong or negative time.
  EXPECT_EQ(idle_ms_from_ticks(1000, 0xFFFFFC18u), 2000u);
}

TEST(AwayWindowsMessages, LockAndSleepReachTheRulesThroughTheMapping) {
  AppHarness h;
  // sleepEndsRun is off because the sleep below falls within the lock, and by default it would end
  // the run before the unlock.
  h.write("app.json", R"({"current":"main","lang":"es","away":{"sleepEndsRun":false}})");
  h.write("profiles/main.json", R"({"running":{"id":"c1","start":)" + std::to_string(h.clock.now) +
                                    R"(},"commissions":[{"id":"c1","client":"Ana"}]})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  h.app->on_idle_time(0);
  map_away_window_message(*h.app, WIN32_WM_WTSSESSION_CHANGE, WIN32_WTS_SESSION_LOCK);
  h.clock.advance(3 * MINUTE);
  map_away_window_message(*h.app, WIN32_WM_POWERBROADCAST, WIN32_PBT_APMSUSPEND);
  h.clock.advance(60 * MINUTE);
  map_away_window_message(*h.app, WIN32_WM_POWERBROADCAST, WIN32_PBT_APMRESUMEAUTOMATIC);
  EXPECT_TRUE(h.state().away.episode) << "woken to the lock screen: still away";
  h.clock.advance(MINUTE);
  map_away_window_message(*h.app, WIN32_WM_WTSSESSION_CHANGE, WIN32_WTS_SESSION_UNLOCK);
  ASSERT_EQ(h.state().away.pending.size(), 1u);
  // Lock, sleep, wake and unlock make a single span: 3 + 60 + 1 = 64 minutes, shown in the notice
  // as 1 h 04 min. The wake does not close it, as the screen is still locked.
  EXPECT_EQ(h.state().away.pending[0].to - h.state().away.pending[0].from, 64 * MINUTE);
  ASSERT_EQ(h.desktop.notices.size(), 1u);
  EXPECT_EQ(h.desktop.notices[0].text,
            "Ausente 1 h 04 min mientras cronometrabas Ana — abre para conservar o descartar");
}

#if defined(_WIN32)
TEST(AwayWindowsIdle, TheLastInputIsKnown) {
  auto idle = system_idle_ms();
  ASSERT_TRUE(idle);
  // The counter spans about 49.7 days. An input tick taken as slightly later than now would wrap
  // to just under that and fail this bound of 49 days.
  EXPECT_LT(*idle, 49ull * 24 * 3600 * 1000);
}
#endif

}  // namespace
}  // namespace tarvelle
