// The Win32 desktop under a real window manager of messages: the window procedure's mapping
// onto the core's events, the background paint, timers, tasks posted from other threads, the
// single-instance mutex and window search, the notification-area records and the web view's
// answer where the system has no web view.
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/win/entry_win.h"
#include "app/win/icons_win.h"
#include "app/win/tray_win.h"
#include "app/win/wide.h"
#include "app/win/win_desktop.h"

namespace tarvelle::win_edge {
namespace {

// Every event as one line, for comparisons.
class Recorder : public DesktopEvents {
 public:
  // Lines pile up in arrival order until a test clears them, so a test that compares the whole
  // list must clear it just before the step it looks at.
  std::vector<std::string> seen;
  std::function<void(const std::string&)> then;  // runs after each event is recorded

  // The line is taken by value and is already in `seen` when the hook runs, so a hook may clear
  // `seen` or destroy the window and still read its argument.
  void record(std::string line) {
    seen.push_back(line);
    if (then) then(line);
  }
  void on_close_requested() override { record("close"); }
  void on_session_ending() override { record("session_ending"); }
  void on_window_moved_or_resized() override { record("moved"); }
  void on_window_focused() override { record("focused"); }
  void on_timer(int id) override { record("timer " + std::to_string(id)); }
  void on_tray(TrayMouse what) override {
    // Indexed by the numeric value of TrayMouse, so the words must stay in the enum's order; a
    // fifth enum value would read past the array.
    const char* names[] = {"move", "left", "menu", "other"};
    record(std::string("tray ") + names[static_cast<int>(what)]);
  }
  void on_tray_menu_command(int command) override { record("command " + std::to_string(command)); }
  void on_tray_host_restarted() override { record("tray_restarted"); }
  void on_show_requested() override { record("show"); }
  void on_webview_started(uint32_t generation, const Result<void>& started) override {
    // The error is read only on failure. Success ends in "ok " with a trailing space, which a
    // comparison with the full line has to include.
    record("webview_started " + std::to_string(generation) + (started ? " ok " : " failed " + started.error().message));
  }
  void on_webview_lost(uint32_t generation) override { record("lost " + std::to_string(generation)); }
  void on_startup_script_added(uint32_t generation, bool ok, const std::string& id) override {
    record("script " + std::to_string(generation) + (ok ? " ok " : " failed ") + id);
  }
  void on_page_message(const PageMessage& message) override { record("page " + message.json); }
  void on_capture_finished(bool ok) override { record(ok ? "captured ok" : "captured failed"); }
  void on_idle_time(std::optional<uint64_t> idle_ms) override {
    // Stored before the line is recorded, so a hook that reacts to "idle" already finds the answer
    // here. The measured time stays out of the line because it differs from run to run.
    idle.push_back(idle_ms);
    record("idle");
  }
  void on_user_active() override { record("active"); }
  void on_session_locked(bool locked) override { record(locked ? "locked" : "unlocked"); }
  void on_sleep(bool sleeping) override { record(sleeping ? "sleeping" : "awake"); }
  void on_away_support_changed() override { record("support_changed"); }

  std::vector<std::optional<uint64_t>> idle;
};

// A fresh class name per window, so tests never meet each other's windows.
std::string unique_name() {
  // The process id keeps copies of the test program running at the same time apart; the counter
  // keeps calls within one process apart.
  static int serial = 0;
  return "TarvelleTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
}

class WinDesktopTest : public ::testing::Test {
 protected:
  // Prepares the desktop and the window's description but creates no window, so a test can still
  // post tasks or change `spec` before it calls create().
  void SetUp() override {
    desktop = std::make_unique<WinDesktop>(GetModuleHandleW(nullptr));
    desktop->set_events(&events);
    spec.title = "Tarvelle";
    spec.instance_name = unique_name();
    spec.rect = {100, 80, 900, 640};
    spec.min_size = {860, 580};
    spec.background = 0x14110C;
  }

  // A failed assertion leaves only this helper, not the test that called it. Tests that set
  // `events.then` do so after this call, so creation's own events never reach their hooks.
  void create() {
    auto created = desktop->window_create(spec);
    ASSERT_TRUE(created) << created.error().describe();
    events.seen.clear();  // what creation itself reports is not under test here
  }

  // The window belongs to the calling thread, so SendMessageW runs its procedure directly and
  // returns its answer. The events are in `seen` on return and no message loop is needed.
  LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendMessageW(desktop->window_handle(), message, wparam, lparam);
  }

  // Runs the message loop until the window is destroyed, with a guard against hanging.
  void run_until_destroyed(DWORD guard_ms = 10000) {
    // The guard is an ordinary desktop timer that arrives through the same recorder, so tests must
    // leave id 99 alone.
    desktop->timer_set(99, guard_ms);
    auto previous = events.then;
    // Wraps the hook the test has set, so that hook must be in place before this call; setting
    // `events.then` later would drop the guard. The old hook is captured by copy, since a
    // reference to `events.then` would make the new one call itself.
    events.then = [this, previous](const std::string& line) {
      if (previous) previous(line);
      if (line == "timer 99") {
        ADD_FAILURE() << "the loop did not end in time";
        desktop->window_destroy();
      }
    };
    EXPECT_EQ(desktop->run(), 0);
  }

  // Declared before `desktop`, so it is destroyed after it: the desktop holds a pointer to this
  // recorder and may still report events while it is torn down.
  Recorder events;
  std::unique_ptr<WinDesktop> desktop;
  WindowSpec spec;
};

TEST_F(WinDesktopTest, WindowMessagesBecomeTheCoresEvents) {
  create();
  // Armed for an hour so that it cannot fire by itself during the test. The table then sends
  // WM_TIMER by hand: id 3 is known and reported, id 42 was never set and must be ignored.
  desktop->timer_set(3, 3600000);
  // The system hands out this message's number at run time, the same one to whoever registers the
  // same text, so it cannot be a constant.
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
    std::vector<std::string> events;
  } cases[] = {
      {"close button", WM_CLOSE, 0, 0, 0, {"close"}},
      {"log-off asked", WM_QUERYENDSESSION, 0, 0, 1, {}},
      {"log-off cancelled", WM_ENDSESSION, 0, 0, 0, {}},
      {"log-off done", WM_ENDSESSION, 1, 0, 0, {"session_ending"}},
      {"focus", WM_SETFOCUS, 0, 0, 0, {"focused"}},
      {"armed timer", WM_TIMER, 3, 0, 0, {"timer 3"}},
      {"foreign timer", WM_TIMER, 42, 0, 0, {}},
      {"second instance", WM_APP_SHOW, 0, 0, 0, {"show"}},
      {"mouse over the icon", WM_APP_TRAY, 1, WM_MOUSEMOVE, 0, {"tray move"}},
      {"left click", WM_APP_TRAY, 1, WM_LBUTTONUP, 0, {"tray left"}},
      {"right click", WM_APP_TRAY, 1, WM_RBUTTONUP, 0, {"tray menu"}},
      {"button pressed", WM_APP_TRAY, 1, WM_LBUTTONDOWN, 0, {"tray other"}},
      {"selection notice", WM_APP_TRAY, 1, NIN_SELECT, 0, {"tray other"}},
      {"icon id in the high word", WM_APP_TRAY, 0, MAKELPARAM(WM_RBUTTONUP, 1), 0, {"tray menu"}},
      {"shell restarted", taskbar_created, 0, 0, 0, {"tray_restarted"}},
  };
  // Most tray rows carry icon id 1 in wParam; one carries it in the high word of lParam with the
  // mouse message in the low word, and must be understood the same way. For a log-off, only
  // WM_ENDSESSION with a nonzero wParam counts as the session ending.
  for (const auto& c : cases) {
    events.seen.clear();
    EXPECT_EQ(send(c.message, c.wparam, c.lparam), c.result) << c.what;
    EXPECT_EQ(events.seen, c.events) << c.what;
  }
  // The default answer to WM_CLOSE would have destroyed the window, so this also shows that
  // closing is left to whoever receives the event.
  EXPECT_TRUE(IsWindow(desktop->window_handle())) << "no message destroys the window by itself";
}

TEST_F(WinDesktopTest, MoveAndSizeReportAndKeepTheirDefaults) {
  create();
  EXPECT_EQ(send(WM_MOVE, 0, MAKELPARAM(10, 10)), 0);
  EXPECT_EQ(send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)), 0);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"moved", "moved"}));
}

TEST_F(WinDesktopTest, MinimumTrackingSizeIsSetAndTheRestLeftAlone) {
  create();
  MINMAXINFO info{};
  info.ptMaxSize = {1234, 567};
  // Starts far below the wanted minimum, so 860 by 580 can only have come from the window
  // procedure. The odd ptMaxSize shows in the same way that other fields are not overwritten.
  info.ptMinTrackSize = {1, 1};
  EXPECT_EQ(send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.ptMinTrackSize.x, 860);
  EXPECT_EQ(info.ptMinTrackSize.y, 580);
  EXPECT_EQ(info.ptMaxSize.x, 1234);
  EXPECT_EQ(info.ptMaxSize.y, 567);
}

TEST_F(WinDesktopTest, BackgroundIsPaintedInTheThemeColour) {
  create();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context, not from `dc`: a new memory context holds a one-pixel
  // monochrome bitmap, and a bitmap compatible with that would have no colours to check.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 50, 50);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The first colour is the one the window was created with; the second shows that a later change
  // reaches the next paint.
  for (uint32_t rgb : {0x14110Cu, 0xF6D743u}) {
    desktop->window_set_background(rgb);
    EXPECT_EQ(send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
    // A COLORREF keeps red in its lowest byte, so the theme colour 0x14110C is compared as
    // 0x0C1114.
    EXPECT_EQ(GetPixel(dc, 10, 10), colorref_from_rgb(rgb));
  }
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(WinDesktopTest, WindowIsCreatedHiddenWhereAskedAndReportsItsPlacement) {
  create();
  HWND window = desktop->window_handle();
  wchar_t class_name[256] = {};
  GetClassNameW(window, class_name, 256);
  EXPECT_EQ(wide_to_utf8(class_name), spec.instance_name);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_EQ(wide_to_utf8(title), "Tarvelle");
  // WS_VISIBLE is in the mask but not in the expected value, so this one comparison proves both
  // that the other styles are set and that the window is hidden.
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE),
            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  EXPECT_FALSE(desktop->window_visible());
  EXPECT_EQ(desktop->window_rect(), spec.rect);
  EXPECT_EQ(desktop->window_normal_rect(), spec.rect);

  desktop->window_show(ShowMode::Maximize);
  EXPECT_TRUE(desktop->window_visible());
  EXPECT_TRUE(desktop->window_maximized());
  // Windows keeps a placement's normal rectangle in workspace coordinates, which shift when a
  // taskbar sits at the top or left; the answer must match the screen rectangle that was asked
  // for.
  EXPECT_EQ(desktop->window_normal_rect(), spec.rect) << "the restored rectangle, in screen coordinates";
  desktop->window_hide();
  EXPECT_FALSE(desktop->window_visible());
}

TEST_F(WinDesktopTest, MonitorsAndTheWorkArea) {
  WorkArea work = desktop->primary_work_area();
  EXPECT_GT(work.area.width, 0);
  EXPECT_GT(work.area.height, 0);
  EXPECT_GE(work.dpi, 96u);
  EXPECT_TRUE(desktop->rect_on_a_monitor(work.area));
  EXPECT_FALSE(desktop->rect_on_a_monitor({-30000, -30000, 100, 100}));
  // 2147483000 + 2000 is beyond the largest 32-bit int, 2147483647, so a right edge computed in
  // plain int would wrap round.
  EXPECT_FALSE(desktop->rect_on_a_monitor({2147483000, 2147483000, 2000, 2000})) << "no overflow at the edge";
}

TEST_F(WinDesktopTest, TimersFireByIdUntilKilled) {
  create();
  int ticks = 0;
  // The third tick stops timer 1 and starts timer 4, whose event ends the loop. A timer 1 that
  // survived the kill could tick again before then and push the count past 3.
  events.then = [&](const std::string& line) {
    if (line != "timer 1") return;
    if (++ticks == 3) {
      desktop->timer_kill(1);
      desktop->timer_set(4, 1);
    }
  };
  auto outer = events.then;
  events.then = [&, outer](const std::string& line) {
    outer(line);
    if (line == "timer 4") desktop->window_destroy();
  };
  desktop->timer_set(1, 5);
  run_until_destroyed();
  EXPECT_EQ(ticks, 3) << ::testing::PrintToString(events.seen);
  EXPECT_EQ(events.seen.back(), "timer 4");
}

TEST_F(WinDesktopTest, TasksPostedFromThreadsRunInOrderOnTheLoop) {
  create();
  constexpr int THREADS = 4, EACH = 50;
  // One list per worker, filled only by tasks on the loop's thread, so neither the lists nor
  // `total` need a lock. Only `wrong_thread` is atomic, because it counts the case where that does
  // not hold.
  std::vector<std::vector<int>> ran(THREADS);
  const DWORD main_thread = GetCurrentThreadId();
  std::atomic<int> wrong_thread{0};
  int total = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        desktop->post([&, t, i] {
          if (GetCurrentThreadId() != main_thread) ++wrong_thread;
          ran[t].push_back(i);
          // The 200th task (4 workers times 50) closes the window, so the loop cannot end normally
          // while a task is still waiting.
          if (++total == THREADS * EACH) desktop->window_destroy();
        });
      }
    });
  }
  // The workers finish before the loop starts, so the whole queue is built while nothing is taking
  // from it.
  for (auto& w : workers) w.join();
  run_until_destroyed();
  EXPECT_EQ(wrong_thread, 0);
  // Order is promised only within one worker's posts; how the four workers' tasks mix is left
  // open.
  for (const auto& seq : ran) {
    ASSERT_EQ(seq.size(), static_cast<size_t>(EACH));
    for (int i = 0; i < EACH; ++i) EXPECT_EQ(seq[i], i);
  }
}

TEST_F(WinDesktopTest, TasksWaitForTheWindowAndAreDroppedUnrunAfterTheLoop) {
  auto owned = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owned;
  bool ran_early = false;
  // The task holds its own share of `owned`. Once the test gives up its share below, the weak
  // pointer tells whether the task still exists.
  desktop->post([&, keep = owned] { ran_early = true; desktop->window_destroy(); });
  owned.reset();
  create();  // the task queued before the window exists runs once the loop runs
  run_until_destroyed();
  EXPECT_TRUE(ran_early);

  auto late = std::make_shared<int>(0);
  std::weak_ptr<int> late_watch = late;
  bool ran_late = false;
  // The loop has ended by now, so this task must be neither run nor kept; its captured share is
  // then the last owner of `late`.
  desktop->post([&, keep = late] { ran_late = true; });
  late.reset();
  EXPECT_FALSE(ran_late);
  EXPECT_TRUE(late_watch.expired()) << "what a dropped task owns is freed at once";
  EXPECT_TRUE(watch.expired());
}

TEST_F(WinDesktopTest, SecondClaimOfANameFindsTheFirstWindowAndWakesIt) {
  create();
  EXPECT_EQ(desktop->instance_claim(spec.instance_name, {}), InstanceRole::First);
  WinDesktop other(GetModuleHandleW(nullptr));
  EXPECT_EQ(other.instance_claim(spec.instance_name, {}), InstanceRole::Second);
  EXPECT_FALSE(other.instance_signal_show(unique_name(), {})) << "no window of that name";
  // The wake-up has to arrive through the message loop: the hook that closes the window is set
  // only afterwards, so an event delivered during this call would leave the loop running until the
  // guard fires.
  EXPECT_TRUE(other.instance_signal_show(spec.instance_name, {}));
  events.then = [&](const std::string& line) {
    if (line == "show") desktop->window_destroy();
  };
  run_until_destroyed();
  // An exact match also rules out a second "show" from the failed signal and a "timer 99" from the
  // guard.
  EXPECT_EQ(events.seen, std::vector<std::string>{"show"});
  // A name the system refuses (a namespace that does not exist) runs unguarded.
  EXPECT_EQ(other.instance_claim("NoSuchNamespace\\" + unique_name(), {}), InstanceRole::Unguarded);
}

TEST_F(WinDesktopTest, WithoutAWebViewRuntimeTheStartFailsWithTheSystemsReason) {
  create();
  WebViewSpec view;
  view.generation = 7;
  // Success here means only that the start was accepted; the failure itself comes later as an
  // event carrying the generation, 7.
  ASSERT_TRUE(desktop->webview_start(view));
  EXPECT_TRUE(events.seen.empty()) << "the answer comes from the loop";
  // Matched by its beginning, since the rest of the line holds the system's own error text, which
  // depends on its language.
  events.then = [&](const std::string& line) {
    if (line.starts_with("webview_started")) desktop->window_destroy();
  };
  run_until_destroyed();
  const std::string reason = system_error_text(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(events.seen, std::vector<std::string>{"webview_started 7 failed " + reason});
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(desktop->webview_post_json("{}"));
  EXPECT_FALSE(desktop->webview_add_startup_script(7, "1"));
}

TEST_F(WinDesktopTest, SleepAndLockReachTheCoreOnlyWhileListening) {
  create();
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    std::optional<LRESULT> result;  // none: the default procedure's answer
    std::vector<std::string> events;
  } cases[] = {
      {"going to sleep", WM_POWERBROADCAST, PBT_APMSUSPEND, TRUE, {"sleeping"}},
      {"woken by the system", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, TRUE, {"awake"}},
      {"woken by the user", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, TRUE, {"awake"}},
      {"power source changed", WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, std::nullopt, {}},
      {"locked", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0, {"locked"}},
      {"unlocked", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0, {"unlocked"}},
      {"another session's logon", WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, std::nullopt, {}},
  };
  // Must come before the messages are sent: without it the same suspend and lock messages report
  // nothing, as the end of this test checks.
  desktop->away_listen(true);
  EXPECT_TRUE(desktop->away_support().lock) << "the session's notifications were taken";
  for (const auto& c : cases) {
    events.seen.clear();
    const LRESULT result = send(c.message, c.wparam);
    // Rows without a result check only the events. Both resume messages give "awake", and Windows
    // sends both when a user wakes the machine, so the receiver can hear it twice for one wake.
    if (c.result) {
      EXPECT_EQ(result, *c.result) << c.what;
    }
    EXPECT_EQ(events.seen, c.events) << c.what;
  }
  desktop->away_listen(false);
  events.seen.clear();
  send(WM_POWERBROADCAST, PBT_APMSUSPEND);
  send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
  EXPECT_TRUE(events.seen.empty()) << "nothing counts while no run is watched";
}

TEST_F(WinDesktopTest, IdleTimeIsTheTimeSinceTheLastInput) {
  create();
  const auto nudge = [] {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;  // by nothing: the pointer stays, the input counts
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
  };
  nudge();
  // 700 ms of quiet against a lower bound of 600 leaves room for coarse clock ticks. Real mouse or
  // keyboard input during the wait would restart the count and fail the test.
  Sleep(700);
  desktop->idle_query();  // answered before it returns
  nudge();
  desktop->idle_query();
  ASSERT_EQ(events.idle.size(), 2u);
  ASSERT_TRUE(events.idle[0] && events.idle[1]);
  EXPECT_GE(*events.idle[0], 600u);
  EXPECT_LT(*events.idle[1], 500u);
  const AwaySupport support = desktop->away_support();
  EXPECT_TRUE(support.idle);
  EXPECT_FALSE(support.idle_return) << "the core asks again instead";
  EXPECT_TRUE(support.sleep);
}

TEST(WinTray, IconRecordsCarryTheFieldsAndNeverSplitACharacter) {
  // Invented handle values: the records only carry them, and nothing here passes them to the
  // shell.
  HWND window = reinterpret_cast<HWND>(0x1234);
  HICON icon = reinterpret_cast<HICON>(0x5678);
  NOTIFYICONDATAW data = tray_icon_data(window, WM_APP_TRAY, icon, "Ana \xC2\xB7 1 h 05 min");
  EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(data.hWnd, window);
  EXPECT_EQ(data.uID, 1u);
  EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  // WM_APP is 0x8000, so this pins the tray message to WM_APP + 2.
  EXPECT_EQ(data.uCallbackMessage, 0x8002u);
  EXPECT_EQ(data.hIcon, icon);
  EXPECT_EQ(std::wstring(data.szTip), L"Ana \u00B7 1 h 05 min");
  EXPECT_EQ(data.dwInfoFlags, 0u);

  NOTIFYICONDATAW notice = tray_notice_data(window, WM_APP_TRAY, icon, "Tarvelle", "Entregas cerca", "Ana: vence hoy");
  EXPECT_EQ(notice.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
  EXPECT_EQ(std::wstring(notice.szInfoTitle), L"Entregas cerca");
  EXPECT_EQ(std::wstring(notice.szInfo), L"Ana: vence hoy");
  EXPECT_EQ(notice.dwInfoFlags, static_cast<DWORD>(NIIF_USER));
  EXPECT_EQ(notice.hBalloonIcon, icon);
  EXPECT_EQ(notice.uTimeout, 0u);

  // Texts longer than a field: cut before a pair that would not fit whole.
  std::string emoji;
  for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x8E\xA8";  // 140 units
  // The tip field holds 128 units including the terminating zero, so 127 are usable. One unit for
  // "x" and 63 emoji of two units each fill it exactly, and the last unit is the second half of a
  // whole pair.
  NOTIFYICONDATAW cut = tray_icon_data(window, WM_APP_TRAY, icon, "x" + emoji);
  std::wstring tip = cut.szTip;
  EXPECT_EQ(tip.size(), 127u);
  EXPECT_TRUE(tip.back() >= 0xDC00 && tip.back() <= 0xDFFF);
  NOTIFYICONDATAW cut_even = tray_icon_data(window, WM_APP_TRAY, icon, emoji);
  EXPECT_EQ(std::wstring(cut_even.szTip).size(), 126u) << "the 64th emoji would need units 127 and 128";
}

TEST(WinText, CommandLineSplitsByTheSystemsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::string> args;
  } cases[] = {
      {L"Tarvelle.exe --hidden", {"Tarvelle.exe", "--hidden"}},
      {L"\"C:\\Program Files\\Tarvelle.exe\" --data \"C:\\My Data\"",
       {"C:\\Program Files\\Tarvelle.exe", "--data", "C:\\My Data"}},
      {L"t.exe a\\\\\"b c\" d", {"t.exe", "a\\b c", "d"}},
      {L"t.exe \"say \\\"hi\\\"\"", {"t.exe", "say \"hi\""}},
      {L"t.exe --data \u00CDcaro\u03A3", {"t.exe", "--data", "\xC3\x8D" "caro\xCE\xA3"}},
      {L"t.exe --data a\xD800z", {"t.exe", "--data", "a\xEF\xBF\xBDz"}},
      {L"t.exe --eval \xDE00", {"t.exe", "--eval", "\xEF\xBF\xBD"}},
  };
  // Two backslashes before a quote give one backslash and the quote still opens a quoted part,
  // while a backslash and a quote give a plain quote. Half a surrogate pair cannot be written as
  // UTF-8 and becomes U+FFFD, the bytes EF BF BD.
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << wide_to_utf8(c.line);
}

TEST(WinText, SystemErrorTextIsTheDescriptionWithoutItsLineBreak) {
  std::string text = system_error_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  // A code the system has no text for falls back to its hexadecimal value, so the result is never
  // empty.
  EXPECT_EQ(system_error_text(static_cast<HRESULT>(0xA0001234)), "Error 0xA0001234");
}

TEST(WinIcons, CacheMakesAHandleOncePerPictureAndKeepsItOnFailure) {
  IconImage image;
  image.size = 32;
  image.bgra.assign(32 * 32 * 4, 0xFF);
  IconCache cache;
  HICON first = cache.get(image);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.get(image), first) << "the same picture reuses its handle";
  EXPECT_EQ(cache.get(IconImage{}), first) << "a picture that cannot be made keeps the one in use";
  // One byte changes inside the same object, so the cache has to compare the picture's contents;
  // comparing its address or size would return the old handle.
  image.bgra[0] = 0;
  HICON second = cache.get(image);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  ICONINFO info{};
  EXPECT_FALSE(GetIconInfo(first, &info)) << "the replaced handle is destroyed";
}

}  // namespace
}  // namespace tarvelle::win_edge
