/*
 * Checks what the program tells the user outside its window: the tray tooltip and menu, the icons
 * and the notices. Most tests write the files to be read, start an AppHarness hidden, feed it tray
 * events, page messages or timer ticks, and then read what the fake desktop recorded. The tooltip
 * and the menu draw on the same state, with the running timer in both and the language and a
 * pending update in the menu. The tests move the clock and the date by hand, so durations and due
 * days come out exact.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/deadlines.h"
#include "app/startup_script.h"
#include "app/tray.h"
#include "app_harness.h"

namespace tarvelle {
namespace {

using test::AppHarness;
using test::Notice;

// A count of zero or less gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(WideField, WholeCharactersOnly) {
  struct Case {
    std::string text;
    size_t units;
    std::string expected;
  };
  // The size counts UTF-16 units and includes the closing zero, so 128 units hold 127 of text. An
  // emoji takes two: after 125 letters it just fits, 125 + 2 = 127, and of 70 emoji 63 remain,
  // using 126 units. Each byte of the broken sequences becomes its own U+FFFD. The literal with
  // \xff is split before b because b would otherwise be read as a further hex digit.
  const std::vector<Case> cases = {
      {"Tarvelle", 128, "Tarvelle"},
      {repeat("a", 200), 128, repeat("a", 127)},
      {repeat("a", 126) + "😀", 128, repeat("a", 126)},   // the emoji would need units 127 and 128
      {repeat("a", 125) + "😀", 128, repeat("a", 125) + "😀"},
      {repeat("😀", 70), 128, repeat("😀", 63)},
      {repeat("é", 100), 64, repeat("é", 63)},
      {"a\xff" "b", 128, "a\xef\xbf\xbd" "b"},              // ill-formed UTF-8 becomes U+FFFD
      {"\xe2\x82", 128, "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", 128, repeat("\xef\xbf\xbd", 3)},      // an encoded surrogate
      {"abc", 1, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide_field(c.text, c.units), c.expected) << c.text.size();
}

struct TrayCase {
  const char* name;
  std::optional<RunningTimer> timer;
  std::string tooltip;
};

TEST(Tooltip, TimerLabelAndDuration) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  const int64_t now = h.clock.now;
  // The time shown is the base plus the time since the start, cut to whole minutes, so 30 seconds
  // read as 0 min. A start in the future adds nothing, which leaves the base of 120000 ms, or 2
  // min. Extreme values stop at INT64_MAX where the subtraction would overflow. A label that fills
  // the field pushes the duration out: 200 letters are cut to 127 and no time follows.
  const std::vector<TrayCase> cases = {
      {"no timer", std::nullopt, "Tarvelle"},
      {"65 minutes", RunningTimer{"Ana", now - 65 * 60000, 0}, "Ana · 1 h 05 min"},
      {"30 seconds", RunningTimer{"Ana", now - 30000, 0}, "Ana · 0 min"},
      {"start in the future", RunningTimer{"Ana", now + 3600000, 120000}, "Ana · 2 min"},
      {"hostile start", RunningTimer{"Ana", INT64_MIN, 0}, "Ana · " + format_duration(INT64_MAX)},
      {"hostile base", RunningTimer{"Ana", now, INT64_MAX}, "Ana · " + format_duration(INT64_MAX)},
      {"long label", RunningTimer{repeat("x", 200), now, 0}, repeat("x", 127)},
      {"emoji label", RunningTimer{repeat("😀", 100), now, 0}, repeat("😀", 63)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.state().running_timer = c.timer;
    EXPECT_EQ(tray_tooltip(h.state()), c.tooltip);
  }
}

TEST(Tooltip, MouseMovesRefreshAtMostEvery2000ms) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // Counted after the start, so that tooltip updates made while starting do not matter.
  size_t base = h.desktop.count("tray_modify");
  for (int i = 0; i < 9; ++i) {  // 0, 500, ... 4000 ms
    h.app->on_tray(TrayMouse::Move);
    h.clock.advance(500);
  }
  // Refreshes at 0 ms (first move) and at 2500 ms (more than 2000 ms later).
  EXPECT_EQ(h.desktop.count("tray_modify"), base + 2);
  h.app->on_tray(TrayMouse::Other);
  EXPECT_EQ(h.desktop.count("tray_modify"), base + 2);
}

// Flattens a menu to its texts, with a dash for each separator, so that a whole menu can be
// compared in one step.
std::vector<std::string> texts(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.kind == MenuItem::Kind::Separator ? "-" : i.text);
  return out;
}

TEST(Menu, ItemsInBothLanguages) {
  struct Case {
    const char* lang;
    std::optional<RunningTimer> timer;
    bool update;
    std::vector<std::string> items;
  };
  // The timers in the table are built before any harness exists, so the time comes from a fresh
  // FakeClock, which has to begin at the same moment as the harness's own.
  const int64_t now = test::FakeClock{}.now;
  // The ampersand in R&D is doubled because a single one in a menu text marks the next letter as
  // its shortcut. Pause appears only with a running timer and the update line only with a pending
  // update.
  const std::vector<Case> cases = {
      {"en", std::nullopt, false, {"No timer running", "-", "Open", "-", "Quit"}},
      {"es", std::nullopt, false, {"Ningún timer en marcha", "-", "Abrir", "-", "Salir"}},
      {"en", RunningTimer{"R&D", now - 12 * 60000, 0}, false,
       {"Working: R&&D · 12 min", "-", "Open", "Pause timer", "-", "Quit"}},
      {"es", RunningTimer{"Ana", now, 0}, true,
       {"Trabajando: Ana · 0 min", "-", "Abrir", "Pausar timer", "Actualizar a 1.0.6&x", "-", "Salir"}},
      {"en", std::nullopt, true, {"No timer running", "-", "Open", "Update to 1.0.6&x", "-", "Quit"}},
  };
  for (const auto& c : cases) {
    AppHarness h;
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    h.state().lang = c.lang;
    h.state().running_timer = c.timer;
    if (c.update) h.state().pending_update = UpdateInfo{"1.0.6&x", "u", std::string(64, 'a')};
    h.app->on_tray(TrayMouse::MenuRequest);
    ASSERT_TRUE(h.desktop.shown_menu);
    const auto& items = *h.desktop.shown_menu;
    EXPECT_EQ(texts(items), c.items);
    // The status line is information only, hence grayed and with command 0. Open is at index 2 in
    // each case because just the status line and a separator come before it.
    EXPECT_TRUE(items[0].grayed);
    EXPECT_EQ(items[0].command, 0);
    EXPECT_TRUE(items[2].is_default);
    EXPECT_EQ(items[2].command, TRAY_CMD_OPEN);
    EXPECT_EQ(items.back().command, TRAY_CMD_QUIT);
    // The tooltip is refreshed before the menu.
    EXPECT_EQ(h.desktop.calls[h.desktop.calls.size() - 2], "tray_modify");
  }
}

// A first start speaks the system's language from its first menu on; a stored one wins.
TEST(Menu, FirstStartSpeaksTheSystemLanguage) {
  struct Case {
    const char* system;
    std::optional<std::string> app;
    const char* first_item;
  } cases[] = {
      {"en", std::nullopt, "No timer running"},
      {"es", std::nullopt, "Ningún timer en marcha"},
      {"en", R"({"current":"main"})", "No timer running"},
      {"en", R"({"current":"main","lang":""})", "No timer running"},
      {"es", R"({"current":"main","lang":"en"})", "No timer running"},
      {"en", R"({"current":"main","lang":"es"})", "Ningún timer en marcha"},
  };
  for (const auto& c : cases) {
    AppHarness h;
    h.system_lang = c.system;
    if (c.app) h.write("app.json", *c.app);
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    // This menu is there before anyone asks for one, so it must already be in the right language,
    // as must the one shown on request below.
    ASSERT_TRUE(h.desktop.served_menu) << c.system;
    EXPECT_EQ(h.desktop.served_menu->front().text, c.first_item) << c.system << " " << c.app.value_or("-");
    h.app->on_tray(TrayMouse::MenuRequest);
    ASSERT_TRUE(h.desktop.shown_menu);
    EXPECT_EQ(h.desktop.shown_menu->front().text, c.first_item);
  }
}

TEST(Menu, Commands) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // 0 is the command of the grayed status line and 77 belongs to no item. Neither may do anything.
  h.app->on_tray_menu_command(0);
  h.app->on_tray_menu_command(77);
  EXPECT_FALSE(h.desktop.visible);
  h.app->on_tray_menu_command(TRAY_CMD_PAUSE);  // no timer: nothing
  h.app->on_tray_menu_command(TRAY_CMD_UPDATE);  // no update known: nothing
  EXPECT_FALSE(h.state().update_in_progress);
  h.app->on_tray_menu_command(TRAY_CMD_OPEN);
  EXPECT_TRUE(h.desktop.visible);
  h.app->on_tray_menu_command(TRAY_CMD_QUIT);
  EXPECT_TRUE(h.desktop.destroyed);
  EXPECT_FALSE(h.desktop.tray_present);
}

TEST(Menu, PauseWithTheWindowShownAsksThePage) {
  AppHarness h;
  h.write("app.json", R"({"current":"main"})");
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  // A save message that carries a run makes that run the program's running timer, without which
  // the pause command would do nothing.
  h.page(R"({"type":"save","id":"main","json":"{}","run":{"name":"Ana","start":1741337000000,"base":0}})");
  h.app->on_tray_menu_command(TRAY_CMD_PAUSE);
  // With the page loaded, the command is passed on as a message, leaving the pause to the page.
  EXPECT_EQ(h.desktop.posted_json.back(), R"({"type":"pause"})");
}

TEST(Icons, FailedDrawingKeepsTheOldIcons) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // An image of size 1 cannot equal a drawn one of 32 or 64, so comparing with it afterwards tells
  // whether drawing succeeded.
  IconImage old{1, {1, 2, 3, 4}};
  h.state().small_icon = old;
  h.state().large_icon = old;
  refresh_icons(h.state());
  // Either both icons were drawn and set everywhere, or nothing changed.
  if (h.state().small_icon == old) {
    EXPECT_EQ(h.state().large_icon, old);
  } else {
    EXPECT_EQ(h.state().small_icon.size, 32);
    EXPECT_EQ(h.state().large_icon.size, 64);
    EXPECT_EQ(h.desktop.window_small_icon, h.state().small_icon);
    EXPECT_EQ(h.desktop.tray_icon, h.state().small_icon);
  }
}

TEST(Dates, TomorrowAcrossMonthsAndLeapYears) {
  struct Case {
    LocalDate today;
    const char* tomorrow;
  };
  // 2100 divides by 100 but not by 400 and has no 29 February, while 2000 has one. The year is
  // padded to four digits, as in 0999.
  const Case cases[] = {
      {{2024, 2, 28}, "2024-02-29"}, {{2024, 2, 29}, "2024-03-01"}, {{2023, 2, 28}, "2023-03-01"},
      {{2025, 12, 31}, "2026-01-01"}, {{2100, 2, 28}, "2100-03-01"}, {{2000, 2, 28}, "2000-02-29"},
      {{2025, 4, 30}, "2025-05-01"},  {{2025, 1, 31}, "2025-02-01"}, {{2025, 3, 7}, "2025-03-08"},
      {{999, 1, 1}, "0999-01-02"},
  };
  for (const auto& c : cases) EXPECT_EQ(date_text(next_day(c.today)), c.tomorrow);
}

// A started, hidden program whose active profile holds these commissions.
struct Deadlines : AppHarness {
  // ASSERT ends only this method, not the test that called it, so a failed start is reported but
  // the test carries on.
  void start_with(const std::string& commissions, const char* lang) {
    write("app.json", std::string(R"({"current":"main","lang":")") + lang + "\"}");
    write("profiles/main.json", R"({"commissions":)" + commissions + "}");
    ASSERT_TRUE(start({"--hidden"}).run_loop);
  }
};

// The harness's day is 2025-03-07, so the four dates are yesterday, today, tomorrow and the day
// after. The last is too far off to be mentioned.
const std::string FOUR = R"([{"client":"Ana","deadline":"2025-03-06"},{"client":"Ben","deadline":"2025-03-07"},
  {"client":"Cy","deadline":"2025-03-08"},{"client":"Di","deadline":"2025-03-09"}])";

TEST(DeadlineReminders, ExamplesInBothLanguages) {
  {
    Deadlines h;
    h.start_with(FOUR, "en");
    EXPECT_EQ(h.desktop.notices,
              (std::vector<Notice>{{"Deliveries coming up", "Ana: late\nBen: due today\nCy: due tomorrow"}}));
  }
  {
    Deadlines h;
    h.start_with(FOUR, "es");
    EXPECT_EQ(h.desktop.notices, (std::vector<Notice>{
                                     {"Entregas cerca", "Ana: atrasada\nBen: se entrega hoy\nCy: se entrega mañana"}}));
  }
}

TEST(DeadlineReminders, LinesAndSkips) {
  Deadlines h;
  h.start_with(R"([1,"x",{"client":"A","deadline":"2025-01-01"},{"client":"B","deadline":"2025-01-02","done":true},
    {"client":"C","deadline":"2025-01-03","done":"true"},{"client":"D","deadline":""},
    {"client":"E","deadline":"2025-3-7"},{"client":"F","deadline":"2025-03-07T10:00"},
    {"client":"G","deadline":"2025-01-04"},{"client":"H","deadline":"2025-01-05"},
    {"client":"I","deadline":"2025-01-06"},{"client":"J","deadline":"2025-01-07"}])",
               "en");
  // Four lines at most, in document order; "done" counts only as the JSON value true.
  EXPECT_EQ(h.desktop.notices, (std::vector<Notice>{{"Deliveries coming up", "A: late\nC: late\nG: late\nH: late"}}));
}

TEST(DeadlineReminders, OnceADay) {
  Deadlines h;
  h.start_with(FOUR, "en");
  ASSERT_EQ(h.desktop.notices.size(), 1u);
  h.app->on_timer(TIMER_HOURLY);
  h.app->on_timer(TIMER_HOURLY);
  EXPECT_EQ(h.desktop.notices.size(), 1u);
  // The new day allows one more notice, and each entry is judged afresh: Ben moves from due today
  // to late, and Di, left out before, is now due tomorrow.
  h.clock.today = {2025, 3, 8};  // after midnight
  h.app->on_timer(TIMER_HOURLY);
  ASSERT_EQ(h.desktop.notices.size(), 2u);
  EXPECT_EQ(h.desktop.notices[1].text, "Ana: late\nBen: late\nCy: due today\nDi: due tomorrow");
}

TEST(DeadlineReminders, NothingWithoutAProfileOrInShotMode) {
  {
    AppHarness h;
    h.write("app.json", R"({"lang":"en"})");
    h.write("profiles/main.json", R"({"commissions":)" + FOUR + "}");
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    EXPECT_TRUE(h.desktop.notices.empty());
    // The day is not marked as done when there was no profile to check. Otherwise the hourly tick
    // below would stay silent until the next day.
    EXPECT_EQ(h.state().last_reminder_date, "");
    // The profile becomes active: the next hourly tick checks that day.
    h.write("app.json", R"({"lang":"en","current":"main"})");
    // The reload message makes the program read the rewritten app.json, which names the active
    // profile.
    h.page(R"({"type":"reload"})");
    h.app->on_timer(TIMER_HOURLY);
    EXPECT_EQ(h.desktop.notices.size(), 1u);
  }
  {
    AppHarness h;
    h.write("app.json", R"({"current":"main"})");
    h.write("profiles/main.json", R"({"commissions":)" + FOUR + "}");
    ASSERT_TRUE(h.start({"--hidden", "--shot", (h.dir / "s.png").string()}).run_loop);
    EXPECT_TRUE(h.desktop.notices.empty());
  }
  {
    Deadlines h;  // no commissions array: no notice, the day still counts
    h.start_with(R"({"a":1})", "en");
    EXPECT_TRUE(h.desktop.notices.empty());
    EXPECT_EQ(h.state().last_reminder_date, "2025-03-07");
  }
}

// The menu a tray host may read at any time, without announcing it first, follows every change
// of what it shows.
TEST(Menu, IsServedAgainWheneverWhatItShowsChanges) {
  AppHarness h;
  h.write("app.json", R"({"current":"main","lang":"en"})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // An empty list stands in when no menu was served, so the comparison fails instead of reading an
  // empty optional.
  auto served = [&] { return texts(h.desktop.served_menu.value_or(std::vector<MenuItem>{})); };
  EXPECT_EQ(served(), (std::vector<std::string>{"No timer running", "-", "Open", "-", "Quit"}));
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> menu;
  };
  // The steps build on one harness and must run in this order: the update found in the third step
  // is still offered after the language changes and after the run ends. The 61000 ms of the second
  // step take the display from 0 to 1 min, but the menu follows only once the tick is fired. A
  // save without a run ends the timer.
  const std::vector<Step> steps = {
      {"a run starts", [&] { h.page(R"({"type":"save","id":"main","json":"{}","run":{"name":"Ana","start":1741338000000,"base":0}})"); },
       {"Working: Ana · 0 min", "-", "Open", "Pause timer", "-", "Quit"}},
      {"a minute passes", [&] { h.clock.advance(61000); h.app->on_timer(TIMER_TICK); },
       {"Working: Ana · 1 min", "-", "Open", "Pause timer", "-", "Quit"}},
      {"an update is found", [&] { h.app->on_update_found(UpdateInfo{"1.0.6", "u", std::string(64, 'a')}); },
       {"Working: Ana · 1 min", "-", "Open", "Pause timer", "Update to 1.0.6", "-", "Quit"}},
      {"the language changes", [&] { h.page(R"({"type":"saveApp","json":"{\"current\":\"main\",\"lang\":\"es\"}"})"); },
       {"Trabajando: Ana · 1 min", "-", "Abrir", "Pausar timer", "Actualizar a 1.0.6", "-", "Salir"}},
      {"the run ends", [&] { h.page(R"({"type":"save","id":"main","json":"{}"})"); },
       {"Ningún timer en marcha", "-", "Abrir", "Actualizar a 1.0.6", "-", "Salir"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(served(), step.menu);
  }
  // Nothing changed, nothing served again.
  const size_t before = h.desktop.count("tray_menu_changed");
  h.app->on_timer(TIMER_HOURLY);
  h.page(R"({"type":"saveApp","json":"{\"current\":\"main\",\"lang\":\"es\"}"})");
  EXPECT_EQ(h.desktop.count("tray_menu_changed"), before);
}

// With no notification server the notice is not lost: the tooltip leads with it until the
// window opens, and the page is handed it with its start-up facts.
TEST(MissedNotice, LeadsTheTooltipUntilThePageHasIt) {
  AppHarness h;
  h.write("app.json", R"({"lang":"en"})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // Switched off after the start, so that only the notice below is affected.
  h.desktop.notice_server = false;
  // This time comes back as the notice's at value in the page's facts.
  h.clock.now = 1767430000000;
  show_balloon(h.state(), "Deliveries coming up", "Ana: late");
  EXPECT_TRUE(h.desktop.notices.empty());
  ASSERT_EQ(h.state().missed_notices.size(), 1u);
  EXPECT_EQ(h.desktop.tooltip, "Deliveries coming up: Ana: late\nTarvelle");
  // Building these facts does not use the notice up: it is still in the script the page gets
  // further down.
  const std::string host = host_info_json(h.state());
  EXPECT_NE(host.find(R"("missedNotices":[{"title":"Deliveries coming up","text":"Ana: late","at":1767430000000}])"),
            std::string::npos)
      << host;

  h.app->on_show_requested();
  h.finish_webview();
  // The list is emptied once the page has been given the notice, and that also returns the tooltip
  // to its plain text.
  EXPECT_TRUE(h.state().missed_notices.empty());
  EXPECT_EQ(h.desktop.tooltip, "Tarvelle");
  ASSERT_FALSE(h.desktop.added_scripts.empty());
  EXPECT_NE(h.desktop.added_scripts.back().text.find("Ana: late"), std::string::npos);
  // With nothing missed the key is left out altogether, not sent as an empty list.
  EXPECT_EQ(host_info_json(h.state()).find("missedNotices"), std::string::npos);
}

}  // namespace
}  // namespace tarvelle
