#pragma once
// A desktop that records every call and lets a test fire every event.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"

namespace tarvelle::test {

// A title and text pair, used for tray notices and message boxes alike. The defaulted equality
// compares both strings, so a test can compare whole lists.
struct Notice {
  std::string title;
  std::string text;
  bool operator==(const Notice&) const = default;
};

class FakeDesktop : public Desktop {
 public:
  // Every call, one line each, for order checks: "timer_set 1 60000", "window_hide", ...
  std::vector<std::string> calls;
  // True when at least one logged line begins with the prefix; arguments follow the name after a
  // space.
  bool called(const std::string& prefix) const;
  size_t count(const std::string& prefix) const;

  // Not owned, and null until set_events. Calls that raise events check it first, so the fake also
  // works without an app.
  DesktopEvents* events = nullptr;

  // Window.
  bool window_exists = false;
  // While set, window_create returns false with an error text and window_exists stays as it was.
  bool window_create_fails = false;
  // The spec of the latest successful creation.
  WindowSpec window_spec;
  bool visible = false;
  // Minimizing is the user's doing, so a test sets this itself; window_show clears it in Restore
  // mode.
  bool minimized = false;
  bool maximized = false;
  // Empty until a window is created. To play a move or resize, a test changes this one, and
  // normal_rect as well if the window is not maximized.
  std::optional<Rect> rect;
  std::optional<Rect> normal_rect;
  IconImage window_large_icon, window_small_icon;
  bool title_dark = false;
  uint32_t title_caption = 0;
  uint32_t window_background = 0;
  bool destroyed = false;
  // 40 units less high than the monitor below, 1040 against 1080, so placing a window by the wrong
  // one of the two shows in its rectangle.
  WorkArea work_area{{0, 0, 1920, 1040}, 96};
  // Add entries for several screens, or clear the list to make every rectangle off screen.
  std::vector<Rect> monitors{{0, 0, 1920, 1080}};

  // Timers: id -> interval.
  std::map<int, uint32_t> timers;

  // Tray.
  bool tray_present = false;
  IconImage tray_icon;
  std::string tooltip;
  std::vector<Notice> notices;
  bool notice_server = true;  // false: every notice fails as if no notification server ran
  // The items last passed to tray_show_menu. It is unset until the first call, which differs from
  // a menu shown with no items.
  std::optional<std::vector<MenuItem>> shown_menu;
  std::optional<std::vector<MenuItem>> served_menu;  // the latest tray_menu_changed

  // Web view.
  bool webview_start_fails = false;
  std::string webview_start_error = "no web engine";
  std::optional<WebViewSpec> webview;  // started and not closed
  std::vector<uint32_t> discarded;
  struct Script {
    uint32_t generation;
    std::string text;
  };
  std::vector<Script> added_scripts;
  bool add_script_fails = false;
  std::vector<std::string> removed_scripts;
  std::vector<std::string> registered_scripts;  // ids currently registered
  int next_script_id = 1;
  std::vector<std::string> navigations;
  int reloads = 0;
  bool post_fails = false;
  std::vector<std::string> posted_json;
  // Page messages still on their way: delivered by webview_drain (from page_source).
  std::vector<std::string> undelivered_page_messages;
  bool drain_times_out = false;  // the drain delivers what it has, then reports a time-out
  // The address the drained messages claim to come from. Empty means the interface's own page; set
  // another to play a foreign page.
  std::string page_source;
  std::vector<std::string> executed_scripts;
  std::vector<std::string> captures;
  bool capture_fails = false;
  std::optional<uint32_t> webview_background;
  int webview_focus_calls = 0;

  // Dialogs, instance, shell; the words on the window's background and their link (kept out of
  // `calls`, which tests compare whole).
  std::vector<Notice> message_boxes;
  std::pair<std::string, std::string> placeholder;
  // What instance_claim answers, whatever name it is asked for.
  InstanceRole instance_role = InstanceRole::First;
  std::string claimed_instance;
  // Counts over the life of the object, failed attempts included, so reset it to 0 before a second
  // round.
  int signal_attempts = 0;
  int signal_succeeds_on = 1;  // attempt number that reaches the first instance; 0: never
  std::vector<std::string> opened;

  // Away time: what the desktop claims to notice, and how the tests answer its queries.
  AwaySupport away{true, true, true, true};
  bool away_listening = false;
  int idle_queries = 0;
  int return_watches = 0;
  // Set: idle_query answers at once with this; unset: the test answers with on_idle_time.
  std::optional<std::optional<uint64_t>> idle_answer;

  // Tasks posted from any thread, run by run_posted() on the test's thread.
  size_t run_posted();
  // Not const, because it locks the mutex to read the length.
  size_t pending_posts();
  bool wait_for_posts(size_t count, int timeout_ms);

  // Desktop
  void set_events(DesktopEvents* e) override;
  [[nodiscard]] Result<void> window_create(const WindowSpec& spec) override;
  void window_show(ShowMode mode) override;
  void window_hide() override;
  void window_to_front() override;
  bool window_visible() const override { return visible; }
  bool window_minimized() const override { return minimized; }
  bool window_maximized() const override { return maximized; }
  std::optional<Rect> window_rect() const override { return rect; }
  std::optional<Rect> window_normal_rect() const override { return normal_rect; }
  void window_set_icons(const IconImage& large, const IconImage& small) override;
  void window_set_title_bar_theme(bool dark, uint32_t caption_rgb) override;
  void window_set_background(uint32_t rgb) override;
  void window_set_placeholder(const std::string& text, const std::string& link) override { placeholder = {text, link}; }
  void window_destroy() override;
  WorkArea primary_work_area() const override { return work_area; }
  bool rect_on_a_monitor(const Rect& r) const override;
  void trim_memory() override;
  void timer_set(int id, uint32_t interval_ms) override;
  void timer_kill(int id) override;
  void tray_add(const IconImage& icon, const std::string& tip) override;
  void tray_modify(const IconImage& icon, const std::string& tip) override;
  [[nodiscard]] Result<void> tray_notice(const IconImage& icon, const std::string& tip, const std::string& title,
                           const std::string& text) override;
  void tray_remove() override;
  void tray_show_menu(const std::vector<MenuItem>& items) override;
  void tray_menu_changed(const std::vector<MenuItem>& items) override;
  [[nodiscard]] Result<void> webview_start(const WebViewSpec& spec) override;
  void webview_discard(uint32_t generation) override;
  void webview_close() override;
  [[nodiscard]] Result<void> webview_add_startup_script(uint32_t generation, const std::string& script) override;
  void webview_remove_startup_script(const std::string& script_id) override;
  [[nodiscard]] Result<void> webview_navigate(const std::string& url) override;
  [[nodiscard]] Result<void> webview_reload() override;
  [[nodiscard]] Result<void> webview_post_json(const std::string& json) override;
  [[nodiscard]] Result<void> webview_drain(uint32_t timeout_ms) override;
  [[nodiscard]] Result<void> webview_execute_script(const std::string& script) override;
  [[nodiscard]] Result<void> webview_capture_png(const std::string& path) override;
  void webview_set_background(uint32_t rgb) override;
  void webview_focus() override;
  void webview_fit() override;
  void message_box(const std::string& title, const std::string& text) override;
  InstanceRole instance_claim(const std::string& name, const std::filesystem::path& data_folder) override;
  [[nodiscard]] Result<void> instance_signal_show(const std::string& name, const std::filesystem::path& data_folder) override;
  [[nodiscard]] Result<void> open_in_shell(const std::string& target) override;
  AwaySupport away_support() const override { return away; }
  void away_listen(bool on) override;
  void idle_query() override;
  void idle_watch_return() override;
  void post(std::move_only_function<void()> task) override;

 private:
  // Guards posted_ and nothing else. Work on another thread should therefore reach the fake
  // through post() alone.
  std::mutex post_mutex_;
  std::deque<std::move_only_function<void()>> posted_;
};

}  // namespace tarvelle::test
