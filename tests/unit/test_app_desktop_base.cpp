// What every desktop shares: the posted tasks and a web view start that fails at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop_base.h"

namespace tarvelle {
namespace {

// A desktop whose edge only counts its wakes and can refuse to be woken or to start a view.
class CountingDesktop : public DesktopBase {
 public:
  // Counts only the wakes that were accepted. A refused one leaves the number as it was, so a test
  // can tell a wake that was sent from one that was merely tried.
  int wakes = 0;
  bool can_wake = true;
  bool start_fails = false;
  using DesktopBase::end_posting;
  using DesktopBase::run_posted;
  using DesktopBase::wake_posted;

  // Returning false tells the base that no wake is coming, so the tasks must stay queued until
  // wake_posted() tries again.
  bool wake_impl() override {
    if (can_wake) ++wakes;
    return can_wake;
  }
  // The last argument comes back as error().message, the text that the start test expects after
  // the generation.
  Result<void> webview_start_impl(const WebViewSpec&) override {
    if (start_fails) return fail_with(ErrorKind::Missing, "start the web view", "no engine");
    return {};
  }
  void window_destroy_impl() override {}

  // The rest of Desktop does nothing here.
  Result<void> window_create(const WindowSpec&) override { return {}; }
  void window_show(ShowMode) override {}
  void window_hide() override {}
  void window_to_front() override {}
  bool window_visible() const override { return false; }
  bool window_minimized() const override { return false; }
  bool window_maximized() const override { return false; }
  std::optional<Rect> window_rect() const override { return std::nullopt; }
  std::optional<Rect> window_normal_rect() const override { return std::nullopt; }
  void window_set_icons(const IconImage&, const IconImage&) override {}
  void window_set_title_bar_theme(bool, uint32_t) override {}
  void window_set_background(uint32_t) override {}
  WorkArea primary_work_area() const override { return {}; }
  bool rect_on_a_monitor(const Rect&) const override { return true; }
  void trim_memory() override {}
  void timer_set(int, uint32_t) override {}
  void timer_kill(int) override {}
  void tray_add(const IconImage&, const std::string&) override {}
  void tray_modify(const IconImage&, const std::string&) override {}
  Result<void> tray_notice(const IconImage&, const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void tray_remove() override {}
  void tray_show_menu(const std::vector<MenuItem>&) override {}
  void tray_menu_changed(const std::vector<MenuItem>&) override {}
  void webview_discard(uint32_t) override {}
  void webview_close() override {}
  Result<void> webview_add_startup_script(uint32_t, const std::string&) override { return {}; }
  void webview_remove_startup_script(const std::string&) override {}
  Result<void> webview_navigate(const std::string&) override { return {}; }
  Result<void> webview_reload() override { return {}; }
  Result<void> webview_post_json(const std::string&) override { return {}; }
  Result<void> webview_drain(uint32_t) override { return {}; }
  Result<void> webview_execute_script(const std::string&) override { return {}; }
  Result<void> webview_capture_png(const std::string&) override { return {}; }
  void webview_set_background(uint32_t) override {}
  void webview_focus() override {}
  void webview_fit() override {}
  void message_box(const std::string&, const std::string&) override {}
  InstanceRole instance_claim(const std::string&, const std::filesystem::path&) override { return InstanceRole::First; }
  Result<void> instance_signal_show(const std::string&, const std::filesystem::path&) override { return {}; }
  Result<void> open_in_shell(const std::string&) override { return {}; }
  AwaySupport away_support() const override { return {}; }
  void away_listen(bool) override {}
  void idle_query() override {}
  void idle_watch_return() override {}
};

// While waking is refused, tasks 1 and 2 queue up without a wake. wake_posted() then sends a
// single wake for both, and task 3 joins the queue under it. Once run_posted() has emptied the
// queue, task 4 needs a wake of its own, which brings the count to two.
TEST(DesktopBase, PostedTasksRunInOrderWithOneWakeAndWaitForAWakeThatCanCome) {
  CountingDesktop desktop;
  std::vector<int> ran;
  desktop.can_wake = false;  // no window yet
  desktop.post([&] { ran.push_back(1); });
  // A task may be posted from another thread. The join makes the order 1, 2 certain and keeps the
  // test's plain counter and vector from being used by two threads at once.
  std::thread([&] { desktop.post([&] { ran.push_back(2); }); }).join();
  EXPECT_EQ(desktop.wakes, 0);
  desktop.can_wake = true;
  desktop.wake_posted();
  desktop.post([&] { ran.push_back(3); });
  EXPECT_EQ(desktop.wakes, 1);  // one wake carries every task queued until it is handled
  // Called by hand here, in place of a loop that handles the wake. It must also end the pending
  // wake, or the post of task 4 would send none.
  desktop.run_posted();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  desktop.post([&] { ran.push_back(4); });
  EXPECT_EQ(desktop.wakes, 2);
  desktop.run_posted();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

// One task is queued before posting ends and one is offered afterwards. Neither may run, and
// neither may hold on to what it captured.
TEST(DesktopBase, AfterTheLoopTasksAreDestroyedUnrun) {
  CountingDesktop desktop;
  // Both lambdas capture a copy of this pointer, so its use count shows whether either of them is
  // still alive.
  auto owned = std::make_shared<int>(1);
  bool ran = false;
  desktop.post([&ran, owned] { ran = true; });
  desktop.end_posting();
  desktop.post([&ran, owned] { ran = true; });
  // The first post was allowed to send its wake, so that wake can still be handled after the end
  // of posting. It must find nothing to run.
  desktop.run_posted();
  EXPECT_FALSE(ran);
  EXPECT_EQ(owned.use_count(), 1);  // what they carried is released
}

// webview_start() reports success even though webview_start_impl() fails at once. The failure is
// queued like a posted task and reaches on_webview_started() from run_posted(), so the caller is
// never called back while it is still inside its own start.
TEST(DesktopBase, AStartThatFailsAtOnceIsAnsweredFromTheLoop) {
  CountingDesktop desktop;
  struct Events : DesktopEvents {
    std::vector<std::string> seen;
    void on_close_requested() override {}
    void on_session_ending() override {}
    void on_window_moved_or_resized() override {}
    void on_window_focused() override {}
    void on_timer(int) override {}
    void on_tray(TrayMouse) override {}
    void on_tray_menu_command(int) override {}
    void on_tray_host_restarted() override {}
    void on_show_requested() override {}
    // Joins generation and outcome into one text, such as "3 ok" or "3 no engine", so that a
    // single comparison checks both.
    void on_webview_started(uint32_t generation, const Result<void>& started) override {
      seen.push_back(std::to_string(generation) + (started ? " ok" : " " + started.error().message));
    }
    void on_webview_lost(uint32_t) override {}
    void on_startup_script_added(uint32_t, bool, const std::string&) override {}
    void on_page_message(const PageMessage&) override {}
    void on_capture_finished(bool) override {}
    void on_idle_time(std::optional<uint64_t>) override {}
    void on_user_active() override {}
    void on_session_locked(bool) override {}
    void on_sleep(bool) override {}
    void on_away_support_changed() override {}
  } events;
  desktop.set_events(&events);
  desktop.start_fails = true;
  WebViewSpec spec;
  spec.generation = 3;
  EXPECT_TRUE(desktop.webview_start(spec));
  EXPECT_TRUE(events.seen.empty()) << "never inside the core's own call";
  desktop.run_posted();
  EXPECT_EQ(events.seen, std::vector<std::string>{"3 no engine"});

  // Once the window is destroyed, such an answer has nobody to tell.
  desktop.webview_start(spec).value();
  // The second failed start has queued its answer by now. Destroying the window between the
  // queueing and the run must drop that answer, so the count of seen events stays at 1.
  desktop.window_destroy();
  desktop.run_posted();
  EXPECT_EQ(events.seen.size(), 1u);
}

}  // namespace
}  // namespace tarvelle
