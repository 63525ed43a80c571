/*
 * Stands in for the real desktop by writing down what the program asks for and keeping the
 * resulting state in plain fields. Requests for the window, tray, web view, timers and instance
 * first append a line to calls, even when they then fail, so a case can tell an attempt from a
 * success. Flags set by the case choose which requests fail. Events go back through the pointer
 * given to set_events, and posted tasks wait in a queue until the case calls run_posted.
 */
#include "fake_desktop.h"

#include "app/webview_host.h"

#include <chrono>
#include <thread>

namespace tarvelle::test {

bool FakeDesktop::called(const std::string& prefix) const { return count(prefix) > 0; }

// Matches from the start of each line, so "window_show" counts every mode while "timer_set 1" also
// counts a line for timer 12. End the prefix with a space to pin down a number.
size_t FakeDesktop::count(const std::string& prefix) const {
  size_t n = 0;
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) ++n;
  return n;
}

// Runs tasks in posting order until the queue is empty and returns how many ran. Tasks posted by a
// running task are run in the same call, so one that always posts itself again would never let it
// return.
size_t FakeDesktop::run_posted() {
  size_t ran = 0;
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::lock_guard lock(post_mutex_);
      if (posted_.empty()) return ran;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    // Called with the mutex released: a task that calls post() would otherwise lock the same mutex
    // twice on one thread.
    task();
    ++ran;
  }
}

size_t FakeDesktop::pending_posts() {
  std::lock_guard lock(post_mutex_);
  return posted_.size();
}

// For work finishing on another thread: polls until at least n tasks are queued, without running
// them. True comes back at once if they are already there, even with a timeout of 0.
bool FakeDesktop::wait_for_posts(size_t n, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pending_posts() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void FakeDesktop::set_events(DesktopEvents* e) { events = e; }

Result<void> FakeDesktop::window_create(const WindowSpec& spec) {
  calls.push_back("window_create");
  // A refused creation leaves window_exists, the spec and the rectangles as they were.
  if (window_create_fails) return fail_with("create the window", "window creation refused");
  window_exists = true;
  window_spec = spec;
  rect = spec.rect;
  normal_rect = spec.rect;
  window_background = spec.background;
  return {};
}

void FakeDesktop::window_show(ShowMode mode) {
  // Indexed by the numeric value of ShowMode, so the order here must follow the enum's.
  const char* names[] = {"show", "restore", "maximize"};
  calls.push_back(std::string("window_show ") + names[static_cast<int>(mode)]);
  visible = true;
  if (mode == ShowMode::Maximize) maximized = true;
  // Restore ends only the minimized state; a window that was maximized stays so.
  if (mode == ShowMode::Restore) minimized = false;
}

void FakeDesktop::window_hide() {
  calls.push_back("window_hide");
  visible = false;
}

void FakeDesktop::window_to_front() { calls.push_back("window_to_front"); }

void FakeDesktop::window_set_icons(const IconImage& large, const IconImage& small) {
  calls.push_back("window_set_icons");
  window_large_icon = large;
  window_small_icon = small;
}

void FakeDesktop::window_set_title_bar_theme(bool dark, uint32_t caption_rgb) {
  calls.push_back("window_set_title_bar_theme");
  title_dark = dark;
  title_caption = caption_rgb;
}

void FakeDesktop::window_set_background(uint32_t rgb) {
  calls.push_back("window_set_background");
  window_background = rgb;
}

void FakeDesktop::window_destroy() {
  calls.push_back("window_destroy");
  destroyed = true;
  window_exists = false;
  visible = false;
}

bool FakeDesktop::rect_on_a_monitor(const Rect& r) const {
  // 64-bit: a stored rectangle may reach past the 32-bit range.
  const int64_t rl = r.left, rt = r.top, rr = rl + r.width, rb = rt + r.height;
  for (const auto& m : monitors) {
    const int64_t ml = m.left, mt = m.top, mr = ml + m.width, mb = mt + m.height;
    // Right and bottom edges are exclusive. On a monitor spanning 0 to 1920, a rectangle starting
    // at 1920 is apart from it, while one starting at 1919 shares a column and counts. With no
    // monitors the answer is false.
    bool apart = rl >= mr || ml >= rr || rt >= mb || mt >= rb;
    if (!apart) return true;
  }
  return false;
}

void FakeDesktop::trim_memory() { calls.push_back("trim_memory"); }

// Only remembers the interval, replacing an earlier one for the same id; no tick is ever fired
// from here.
void FakeDesktop::timer_set(int id, uint32_t interval_ms) {
  calls.push_back("timer_set " + std::to_string(id) + " " + std::to_string(interval_ms));
  timers[id] = interval_ms;
}

void FakeDesktop::timer_kill(int id) {
  calls.push_back("timer_kill " + std::to_string(id));
  timers.erase(id);
}

void FakeDesktop::tray_add(const IconImage& icon, const std::string& tip) {
  calls.push_back("tray_add");
  tray_present = true;
  tray_icon = icon;
  tooltip = tip;
}

void FakeDesktop::tray_modify(const IconImage& icon, const std::string& tip) {
  calls.push_back("tray_modify");
  tray_icon = icon;
  tooltip = tip;
}

Result<void> FakeDesktop::tray_notice(const IconImage& icon, const std::string& tip, const std::string& title,
                                      const std::string& text) {
  calls.push_back("tray_notice");
  tray_icon = icon;
  tooltip = tip;
  // Checked after the icon and tooltip are stored, so a failed notice still changes both and only
  // the entry in notices is absent.
  if (!notice_server) return fail_with(ErrorKind::Missing, "show a notice", "no notification server");
  notices.push_back({title, text});
  return {};
}

void FakeDesktop::tray_remove() {
  calls.push_back("tray_remove");
  tray_present = false;
}

void FakeDesktop::tray_show_menu(const std::vector<MenuItem>& items) {
  calls.push_back("tray_show_menu");
  shown_menu = items;
}

void FakeDesktop::tray_menu_changed(const std::vector<MenuItem>& items) {
  calls.push_back("tray_menu_changed");
  served_menu = items;
}

// Success means only that the start was accepted. The case reports completion itself, as
// AppHarness::finish_webview does.
Result<void> FakeDesktop::webview_start(const WebViewSpec& spec) {
  calls.push_back("webview_start " + std::to_string(spec.generation));
  if (webview_start_fails) return fail_with("start the web view", webview_start_error);
  webview = spec;
  return {};
}

void FakeDesktop::webview_discard(uint32_t generation) {
  calls.push_back("webview_discard " + std::to_string(generation));
  discarded.push_back(generation);
}

// With webview empty, later posts fail until another start. added_scripts is kept as a history of
// what was asked.
void FakeDesktop::webview_close() {
  calls.push_back("webview_close");
  webview.reset();
  registered_scripts.clear();
}

Result<void> FakeDesktop::webview_add_startup_script(uint32_t generation, const std::string& script) {
  calls.push_back("webview_add_startup_script " + std::to_string(generation));
  if (add_script_fails) return fail_with("add the start-up script", "script refused");
  // No id is handed out here; it reaches the program later, through on_startup_script_added.
  added_scripts.push_back({generation, script});
  return {};
}

void FakeDesktop::webview_remove_startup_script(const std::string& script_id) {
  calls.push_back("webview_remove_startup_script " + script_id);
  removed_scripts.push_back(script_id);
  std::erase(registered_scripts, script_id);
}

Result<void> FakeDesktop::webview_navigate(const std::string& url) {
  calls.push_back("webview_navigate " + url);
  navigations.push_back(url);
  return {};
}

Result<void> FakeDesktop::webview_reload() {
  calls.push_back("webview_reload");
  ++reloads;
  return {};
}

Result<void> FakeDesktop::webview_post_json(const std::string& json) {
  calls.push_back("webview_post_json " + json);
  // A refused post stays visible in calls but never enters posted_json, which holds just the
  // accepted ones.
  if (post_fails || !webview) return fail_with(ErrorKind::Missing, "post to the page", "no page takes it");
  posted_json.push_back(json);
  return {};
}

Result<void> FakeDesktop::webview_drain(uint32_t timeout_ms) {
  calls.push_back("webview_drain " + std::to_string(timeout_ms));
  // What the page had sent and the desktop had not delivered yet arrives now, in order.
  std::vector<std::string> arriving;
  // Swapped out first, so a message queued by a handler during the loop cannot disturb the
  // iteration and waits for the next drain.
  arriving.swap(undelivered_page_messages);
  for (const auto& json : arriving)
    if (events) events->on_page_message(PageMessage{json, page_source.empty() ? page_address() : page_source, true, std::nullopt});
  // Tested after delivery: a drain can hand over its messages and still report a timeout. No real
  // time passes.
  if (drain_times_out) return fail_with(ErrorKind::TimedOut, "wait for the page's last messages", "no answer");
  return {};
}

Result<void> FakeDesktop::webview_execute_script(const std::string& script) {
  calls.push_back("webview_execute_script");
  executed_scripts.push_back(script);
  return {};
}

Result<void> FakeDesktop::webview_capture_png(const std::string& path) {
  calls.push_back("webview_capture_png " + path);
  if (capture_fails) return fail_with("capture the page", "capture refused");
  captures.push_back(path);
  return {};
}

void FakeDesktop::webview_set_background(uint32_t rgb) {
  calls.push_back("webview_set_background");
  webview_background = rgb;
}

void FakeDesktop::webview_focus() {
  calls.push_back("webview_focus");
  ++webview_focus_calls;
}

void FakeDesktop::webview_fit() { calls.push_back("webview_fit"); }

void FakeDesktop::message_box(const std::string& title, const std::string& text) {
  calls.push_back("message_box");
  message_boxes.push_back({title, text});
}

InstanceRole FakeDesktop::instance_claim(const std::string& name, const std::filesystem::path&) {
  calls.push_back("instance_claim " + name);
  claimed_instance = name;
  return instance_role;
}

Result<void> FakeDesktop::instance_signal_show(const std::string& name, const std::filesystem::path&) {
  calls.push_back("instance_signal_show " + name);
  ++signal_attempts;
  // Counts attempts from 1: with signal_succeeds_on at 3, the first two fail and the third and
  // later ones succeed. 0 means none succeeds.
  if (signal_succeeds_on != 0 && signal_attempts >= signal_succeeds_on) return {};
  return fail_with(ErrorKind::Missing, "ask the running Tarvelle to show itself", "not reached");
}

Result<void> FakeDesktop::open_in_shell(const std::string& target) {
  calls.push_back("open_in_shell " + target);
  opened.push_back(target);
  return {};
}

void FakeDesktop::away_listen(bool on) {
  calls.push_back(on ? "away_listen on" : "away_listen off");
  away_listening = on;
}

void FakeDesktop::idle_query() {
  calls.push_back("idle_query");
  ++idle_queries;
  // The answer arrives inside this call, before it returns. Leave idle_answer empty to model a
  // query still unanswered.
  if (idle_answer && events) events->on_idle_time(*idle_answer);
}

void FakeDesktop::idle_watch_return() {
  calls.push_back("idle_watch_return");
  ++return_watches;
}

// May be called from a worker thread. It adds no line to calls, which post_mutex_ does not guard.
void FakeDesktop::post(std::move_only_function<void()> task) {
  std::lock_guard lock(post_mutex_);
  posted_.push_back(std::move(task));
}

}  // namespace tarvelle::test
