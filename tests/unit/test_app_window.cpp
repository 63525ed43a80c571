#include <gtest/gtest.h>

#include "app/startup_script.h"
#include "app/tray.h"
#include "app/updates.h"
#include "app/window.h"
#include "app_harness.h"

namespace tarvelle {
namespace {

using test::AppHarness;
using test::Notice;

// Spanish is the language in force after a plain harness start; a test that expects English text
// sets state().lang first.
const Notice TIP_ES{"Tarvelle sigue aquí",
                    "Está en la bandeja y el timer sigue contando. Clic derecho en el icono para salir."};
const Notice TIP_EN{"Tarvelle is still here",
                    "It lives in the tray and the timer keeps counting. Right-click the icon to quit."};

// A started program with its page loaded.
void start_shown(AppHarness& h, std::vector<std::string> args = {}) {
  // A fatal assertion needs a function that returns void, and on failure it leaves only this
  // helper: the calling test goes on.
  ASSERT_TRUE(h.start(args).run_loop);
  h.finish_webview();
}

// Hiding gives up the web view but keeps the window and the program. The file tip.txt is the
// stored mark that the notice was given, so the notice depends on that file and not on how often
// the window was closed.
TEST(CloseWithTray, HidesReleasesAndShowsTheNoticeOnce) {
  AppHarness h;
  start_shown(h);
  // The window is neither maximized nor minimized, so this outer rectangle is what gets stored:
  // window.txt holds left, top, width, height and a final 1 or 0 for maximized, here
  // 10,20,1000,700,0.
  h.desktop.rect = Rect{10, 20, 1000, 700};
  h.app->on_close_requested();
  EXPECT_FALSE(h.desktop.visible);
  EXPECT_FALSE(h.desktop.webview);
  EXPECT_FALSE(h.state().webview_active);
  EXPECT_FALSE(h.desktop.destroyed);
  EXPECT_EQ(h.read("window.txt"), "10,20,1000,700,0");
  EXPECT_EQ(h.read("tip.txt"), "1");
  EXPECT_EQ(h.desktop.notices, std::vector<Notice>{TIP_ES});
  EXPECT_TRUE(h.desktop.called("trim_memory"));

  // Shown again: a new web view; closed again: no notice.
  h.app->on_tray(TrayMouse::LeftClick);
  EXPECT_TRUE(h.desktop.visible);
  // The first view was released by the hide, so showing the window has to start another; the
  // recorded number has moved on to 2.
  EXPECT_TRUE(h.desktop.called("webview_start 2"));
  h.finish_webview();
  h.app->on_close_requested();
  EXPECT_EQ(h.desktop.notices.size(), 1u);

  // Deleting tip.txt brings the notice back once, in the current language.
  std::filesystem::remove(h.data() / "tip.txt");
  // The notice text is chosen when it is shown, so a language changed during the run takes effect
  // without a restart.
  h.state().lang = "en";
  h.app->on_show_requested();
  h.app->on_close_requested();
  h.app->on_show_requested();
  // The close before this one gave the English notice and wrote the mark again, so this one must
  // add nothing and the list ends at two.
  h.app->on_close_requested();
  EXPECT_EQ(h.desktop.notices, (std::vector<Notice>{TIP_ES, TIP_EN}));
}

TEST(CloseWithoutTray, QuitsAndEndsTheRun) {
  AppHarness h;
  h.write("app.json", R"({"tray":false,"current":"main"})");
  // A run already stored as going on, so that startup takes it up and the quit has something to
  // end.
  h.write("profiles/main.json",
          R"({"running":{"id":"c1","start":1741337000000},"commissions":[{"id":"c1","client":"Ana","sessions":[]}]})");
  start_shown(h);
  ASSERT_TRUE(h.state().running_timer);
  // beat.txt exists while a run is going on and must be gone once the run has been ended properly.
  ASSERT_TRUE(h.exists("beat.txt"));
  h.app->on_close_requested();
  EXPECT_TRUE(h.desktop.destroyed);
  EXPECT_FALSE(h.desktop.tray_present);
  EXPECT_FALSE(h.desktop.webview);
  EXPECT_FALSE(h.state().running_timer);
  EXPECT_FALSE(h.exists("beat.txt"));
  EXPECT_FALSE(h.desktop.timers.contains(TIMER_TICK));
  auto doc = parse_object(h.read("profiles/main.json"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE((*doc)["running"].is_null());
  // Ending the run clears "running" and adds a session to the commission with the run's id, c1,
  // with the current clock time as its end.
  EXPECT_EQ((*doc)["commissions"][0]["sessions"][0]["end"], h.clock.now);
  EXPECT_TRUE(h.exists("window.txt"));
  EXPECT_TRUE(h.desktop.notices.empty());
  // Nothing happens after the window is gone.
  h.app->on_close_requested();
  h.app->on_timer(TIMER_HOURLY);
  // The second close and the hourly tick reach an application whose window is already destroyed;
  // the count stays at 1 because the handlers then do nothing.
  EXPECT_EQ(h.desktop.count("window_destroy"), 1u);
}

// What the page sent just before a hide or quit, and the desktop had not yet delivered, is
// stored before the window goes: the page is asked for what it holds, then drained.
TEST(CloseAndQuit, ThePagesLastMessagesAreStoredFirst) {
  struct Case {
    const char* name;
    bool tray;
  } cases[] = {{"hide to the tray", true}, {"quit", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.write("app.json", std::string(R"({"current":"main","tray":)") + (c.tray ? "true" : "false") + "}");
    h.write("profiles/main.json",
            R"({"running":{"id":"c1","start":1741337000000},"commissions":[{"id":"c1","client":"Ana","sessions":[]}]})");
    start_shown(h);
    // The last edit, made while the run went on, is still on its way.
    h.desktop.undelivered_page_messages = {
        R"({"type":"save","id":"main","json":"{\"running\":{\"id\":\"c1\",\"start\":1741337000000},\"commissions\":[{\"id\":\"c1\",\"client\":\"Ana\",\"notes\":\"last edit\",\"sessions\":[]}]}","run":{"name":"Ana","start":1741337000000,"base":0}})"};
    // Drops the calls recorded during the start, so that indexes 0 and 1 below are the first two
    // calls made by the close itself.
    h.desktop.calls.clear();
    h.app->on_close_requested();
    auto doc = *parse_object(h.read("profiles/main.json"));
    EXPECT_EQ(doc["commissions"][0]["notes"], "last edit");
    // Only a quit ends the run; hiding to the tray leaves it going, so "running" is null exactly
    // when there is no tray.
    EXPECT_EQ(doc["running"].is_null(), !c.tray);
    if (!c.tray) {
      // The new session and the last edit must be in the same document: had the run been ended
      // before the pending save was taken in, the save, which still says "running", would have
      // overwritten the session.
      EXPECT_EQ(doc["commissions"][0]["sessions"][0]["end"], h.clock.now);
    }
    ASSERT_GE(h.desktop.calls.size(), 2u);
    EXPECT_EQ(h.desktop.calls[0], R"(webview_post_json {"type":"flush"})");
    EXPECT_EQ(h.desktop.calls[1], "webview_drain 5000");
  }
}

// Shot mode wins over the tray: app.json does not turn the tray off, yet closing destroys the
// window, gives no notice and leaves the stored run as an object instead of ending it.
TEST(CloseInShotMode, AlwaysQuitsAndLeavesTheRunAlone) {
  AppHarness h;
  h.write("app.json", R"({"current":"main"})");
  h.write("profiles/main.json",
          R"({"running":{"id":"c1","start":1741337000000},"commissions":[{"id":"c1","client":"Ana"}]})");
  start_shown(h, {"--shot", (h.dir / "s.png").string()});
  h.app->on_close_requested();
  EXPECT_TRUE(h.desktop.destroyed);
  EXPECT_FALSE(h.exists("tip.txt"));
  auto doc = parse_object(h.read("profiles/main.json"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE((*doc)["running"].is_object());
}

TEST(SessionEnd, QuitsWithPlacementSaved) {
  AppHarness h;
  start_shown(h);
  // While maximized, the size to come back to is the normal rectangle, so that one is stored,
  // followed by 1.
  h.desktop.maximized = true;
  h.desktop.normal_rect = Rect{5, 6, 900, 600};
  // The tray is on here, and a plain close would only hide the window; the end of the session has
  // to quit regardless.
  h.app->on_session_ending();
  EXPECT_TRUE(h.desktop.destroyed);
  EXPECT_FALSE(h.desktop.tray_present);
  EXPECT_EQ(h.read("window.txt"), "5,6,900,600,1");
}

TEST(Placement, SavedFromTheRightRectangle) {
  struct Case {
    // restore_flag goes into state().restore_maximized, which carries a stored maximized mark
    // until the window is first shown. Without it, a program that started hidden and was never
    // opened would lose the mark on saving.
    bool maximized, minimized, restore_flag;
    const char* expected;
  };
  const Case cases[] = {
      {true, false, false, "5,6,900,600,1"},   // maximized: restored rectangle and 1
      {false, true, false, "5,6,900,600,0"},   // minimized: restored rectangle and 0
      {false, true, true, "5,6,900,600,1"},    // never shown, stored maximized
      {false, false, false, "1,2,800,500,0"},  // normal: the outer rectangle
  };
  for (const auto& c : cases) {
    AppHarness h;
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    h.desktop.maximized = c.maximized;
    h.desktop.minimized = c.minimized;
    h.state().restore_maximized = c.restore_flag;
    h.desktop.rect = Rect{1, 2, 800, 500};
    h.desktop.normal_rect = Rect{5, 6, 900, 600};
    save_window_placement(h.state());
    EXPECT_EQ(h.read("window.txt"), c.expected);
  }
  // No rectangle to read: all zeros, which the next start ignores.
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  h.desktop.rect.reset();
  save_window_placement(h.state());
  EXPECT_EQ(h.read("window.txt"), "0,0,0,0,0");
}

TEST(ShowWindow, ModesAndOneWebView) {
  AppHarness h;
  h.write("window.txt", "100,80,1200,800,1");
  // Uses start and not start_shown, so the web view is still starting when the show requests below
  // arrive.
  ASSERT_TRUE(h.start().run_loop);
  EXPECT_TRUE(h.desktop.called("window_show maximize"));
  // The first show uses up the stored maximized mark, so later shows do not maximize the window
  // again.
  EXPECT_FALSE(h.state().restore_maximized);
  h.desktop.minimized = true;
  h.app->on_show_requested();
  EXPECT_TRUE(h.desktop.called("window_show restore"));
  h.app->on_show_requested();
  EXPECT_TRUE(h.desktop.called("window_show show"));
  EXPECT_EQ(h.desktop.count("webview_start"), 1u);  // a start under way is not repeated
}

TEST(Timers, HourlyAndFirstUpdate) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // This timer runs once: its handler stops it and launches one worker for the check.
  h.app->on_timer(TIMER_FIRST_UPDATE);
  EXPECT_FALSE(h.desktop.timers.contains(TIMER_FIRST_UPDATE));
  EXPECT_EQ(*h.launched_workers, 1);
  for (int i = 0; i < 5; ++i) h.app->on_timer(TIMER_HOURLY);
  EXPECT_EQ(*h.launched_workers, 1);
  h.app->on_timer(TIMER_HOURLY);  // every sixth tick checks again
  EXPECT_EQ(*h.launched_workers, 2);
  h.app->on_timer(TIMER_HOURLY);
  EXPECT_EQ(*h.launched_workers, 2);
  EXPECT_EQ(h.state().hourly_ticks, 7u);
  EXPECT_TRUE(h.desktop.timers.contains(TIMER_HOURLY));
  h.app->on_timer(99);  // unknown ids do nothing
}

TEST(Timers, WithoutSelfUpdateNothingIsLookedForOrInstalled) {
  AppHarness h;
  h.make();
  // Has to be set between make and startup, so that the setting already holds while the program
  // starts.
  h.state().env.self_update = false;
  ASSERT_TRUE(h.app->startup({"--hidden"}).run_loop);
  h.app->on_timer(TIMER_FIRST_UPDATE);
  // Six ticks reach the point where the periodic check would otherwise launch a worker.
  for (int i = 0; i < 6; ++i) h.app->on_timer(TIMER_HOURLY);
  EXPECT_EQ(*h.launched_workers, 0);
  // An update is put in place by hand, so that the install is refused because of the setting and
  // not for want of something to install.
  h.state().pending_update = UpdateInfo{"1.0.6", "https://x/setup", std::string(64, 'a')};
  start_update_install(h.state());
  EXPECT_FALSE(h.state().update_in_progress);
  EXPECT_EQ(*h.launched_workers, 0);
}

TEST(ShotMode, EvalThenCaptureThenQuit) {
  for (bool with_eval : {true, false}) {
    SCOPED_TRACE(with_eval);
    AppHarness h;
    auto shot = (h.dir / "s.png").string();
    std::vector<std::string> args = {"--shot", shot, "--shot-delay", "500"};
    if (with_eval) args.insert(args.end(), {"--eval", "document.body.dataset.x=1"});
    start_shown(h, args);
    // The steps are chained by timers: the loaded page sets the eval timer to the requested delay,
    // its handler sets the shot timer, and that one starts the capture.
    EXPECT_EQ(h.desktop.timers.at(TIMER_SHOT_EVAL), 500u);
    EXPECT_TRUE(h.desktop.webview->shot_mode);
    h.app->on_timer(TIMER_SHOT_EVAL);
    EXPECT_FALSE(h.desktop.timers.contains(TIMER_SHOT_EVAL));
    EXPECT_EQ(h.desktop.executed_scripts.size(), with_eval ? 1u : 0u);
    // The eval step runs even without a script; with one, the page gets 1200 to show the effect
    // before the capture, without one the wait is just 1.
    EXPECT_EQ(h.desktop.timers.at(TIMER_SHOT), with_eval ? 1200u : 1u);
    h.app->on_timer(TIMER_SHOT);
    EXPECT_EQ(h.desktop.captures, std::vector<std::string>{shot});
    // Starting the capture is not its end: the window must stay until on_capture_finished reports,
    // and only then does the program quit.
    EXPECT_FALSE(h.desktop.destroyed);
    h.app->on_capture_finished(true);
    EXPECT_TRUE(h.state().quit_requested);
    EXPECT_TRUE(h.desktop.destroyed);
  }
}

TEST(ShotMode, FailuresEndTheProgram) {
  {
    AppHarness h;  // the capture refused
    h.desktop.capture_fails = true;
    start_shown(h, {"--shot", (h.dir / "s.png").string()});
    h.app->on_timer(TIMER_SHOT_EVAL);
    h.app->on_timer(TIMER_SHOT);
    // No on_capture_finished call follows a refused capture, so the timer handler itself has to
    // quit.
    EXPECT_TRUE(h.desktop.destroyed);
  }
  {
    AppHarness h;  // no web view any more when the shot is due
    start_shown(h, {"--shot", (h.dir / "s.png").string()});
    h.app->on_timer(TIMER_SHOT_EVAL);
    h.app->on_webview_lost(h.state().webview_generation);
    h.app->on_timer(TIMER_SHOT);
    EXPECT_TRUE(h.desktop.captures.empty());
    EXPECT_TRUE(h.desktop.destroyed);
  }
  {
    AppHarness h;  // the view lost before its set-up: no shot timer will ever come
    ASSERT_TRUE(h.start({"--shot", (h.dir / "s.png").string()}).run_loop);
    h.app->on_webview_lost(h.state().webview_generation);
    EXPECT_TRUE(h.desktop.destroyed);
    EXPECT_TRUE(h.desktop.captures.empty());
  }
}

const Notice FOUND_ES{"Tarvelle 1.0.6", "Hay una versión nueva. Clic derecho en el icono para actualizar."};

// The version is remembered once announced: 1.0.6 found twice gives one balloon, then 1.0.7 gives
// a second and replaces the pending update.
TEST(UpdateFound, OneBalloonPerVersionWhileHidden) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  h.app->on_update_found({"1.0.6", "https://x/a.exe", std::string(64, 'a')});
  h.app->on_update_found({"1.0.6", "https://x/a.exe", std::string(64, 'a')});
  EXPECT_EQ(h.desktop.notices, std::vector<Notice>{FOUND_ES});
  EXPECT_EQ(h.desktop.count("webview_post_json"), 0u);  // no web view: nothing to post to
  h.app->on_update_found({"1.0.7", "https://x/b.exe", std::string(64, 'b')});
  EXPECT_EQ(h.desktop.notices.size(), 2u);
  EXPECT_EQ(h.desktop.notices[1].title, "Tarvelle 1.0.7");
  ASSERT_TRUE(h.state().pending_update);
  EXPECT_EQ(h.state().pending_update->version, "1.0.7");
}

// The once-per-version rule is for balloons; a visible page is sent the message every time, so two
// finds give two equal messages.
TEST(UpdateFound, VisibleWindowGetsTheMessageOnly) {
  AppHarness h;
  start_shown(h);
  h.app->on_update_found({"1.0.6", "https://x/a.exe", std::string(64, 'a')});
  h.app->on_update_found({"1.0.6", "https://x/a.exe", std::string(64, 'a')});
  EXPECT_TRUE(h.desktop.notices.empty());
  EXPECT_EQ(h.desktop.posted_json,
            (std::vector<std::string>{R"({"type":"update","version":"1.0.6"})", R"({"type":"update","version":"1.0.6"})"}));
}

TEST(UpdateDone, FailureTellsThePageOrShowsABalloon) {
  {
    AppHarness h;
    start_shown(h);
    h.state().update_in_progress = true;
    h.app->on_update_done(fail_with("download", "status other than 200"));
    EXPECT_FALSE(h.state().update_in_progress);
    EXPECT_EQ(h.desktop.posted_json, std::vector<std::string>{R"({"type":"updateFailed"})"});
    EXPECT_TRUE(h.desktop.notices.empty());
  }
  {
    AppHarness h;
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    h.state().lang = "en";
    h.state().update_in_progress = true;
    h.app->on_update_done(fail_with("download", "status other than 200"));
    EXPECT_FALSE(h.state().update_in_progress);
    EXPECT_EQ(h.desktop.notices,
              (std::vector<Notice>{{"Tarvelle", "Could not update (status other than 200). Try again later."}}));
  }
  {
    AppHarness h;  // the installer runs: quit at once, the flag stays
    start_shown(h);
    h.state().update_in_progress = true;
    h.app->on_update_done({});
    EXPECT_TRUE(h.desktop.destroyed);
    EXPECT_TRUE(h.state().update_in_progress);
  }
}

TEST(TrayHost, RestartAddsTheIconAgain) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // Imitates the icon vanishing with the tray host; the two tray_add calls are the one at startup
  // and the one after the restart.
  h.desktop.tray_present = false;
  h.app->on_tray_host_restarted();
  EXPECT_TRUE(h.desktop.tray_present);
  EXPECT_EQ(h.desktop.count("tray_add"), 2u);
}

TEST(UpdateCheck, AFailedCheckIsLoggedKeptAndToldToThePage) {
  AppHarness h;
  start_shown(h);
  h.clock.now = 1767430000000;
  h.app->on_update_checked(fail_with("download", "status other than 200"));
  EXPECT_EQ(h.state().update_check.last_failed, 1767430000000);
  EXPECT_EQ(h.desktop.posted_json.back(),
            R"({"lastOk":null,"lastFailed":1767430000000,"error":"cannot download: status other than 200","type":"updateCheck"})");
  // A later success: the error no longer belongs to the last check.
  h.clock.now += 60000;
  h.app->on_update_checked({});
  EXPECT_EQ(h.desktop.posted_json.back(), R"({"lastOk":1767430060000,"lastFailed":1767430000000,"type":"updateCheck"})");
  EXPECT_NE(host_info_json(h.state()).find(R"("updateCheck":{"lastOk":1767430060000,"lastFailed":1767430000000})"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvelle
