#pragma once
// The Desktop of the main process: GLib main loop, timers, the tray, notices and the single
// instance here; the window and its web view in the tarvelle-window child process, which is
// started when the window is needed and ended when it is hidden.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_base.h"
#include "app/linux/away_linux.h"
#include "app/linux/channel.h"
#include "app/linux/instance.h"
#include "app/linux/screen.h"
#include "app/linux/tray.h"

typedef struct _GMainLoop GMainLoop;

namespace tarvelle::linux_edge {

// A window process that was asked to end gets a few seconds before it is killed.
struct Reaper {
  pid_t pid = -1;
  bool reaped = false;
};

class LinuxDesktop final : public DesktopBase {
 public:
  // window_program: the tarvelle-window executable.
  explicit LinuxDesktop(std::string window_program);
  ~LinuxDesktop() override;

  // Runs the main loop until window_destroy; returns the exit code.
  int run();
  // Start the window process ahead of need, once this is known to be the first instance
  // (the toolkit then loads while the core starts up); one that nothing used by the time the
  // loop runs is ended again.
  void prestart_window(bool wanted) { prestart_ = wanted; }

  [[nodiscard]] Result<void> window_create(const WindowSpec& spec) override;
  void window_show(ShowMode mode) override;
  void window_hide() override;
  void window_to_front() override;
  bool window_visible() const override { return mirror_.visible; }
  bool window_minimized() const override { return mirror_.minimized; }
  bool window_maximized() const override { return mirror_.maximized; }
  std::optional<Rect> window_rect() const override;
  std::optional<Rect> window_normal_rect() const override;
  void window_set_icons(const IconImage& large, const IconImage& small) override;
  void window_set_title_bar_theme(bool dark, uint32_t caption_rgb) override;
  void window_set_background(uint32_t rgb) override;
  WorkArea primary_work_area() const override;
  bool rect_on_a_monitor(const Rect& rect) const override;
  void trim_memory() override;

  void timer_set(int id, uint32_t interval_ms) override;
  void timer_kill(int id) override;

  void tray_add(const IconImage& icon, const std::string& tooltip) override;
  void tray_modify(const IconImage& icon, const std::string& tooltip) override;
  [[nodiscard]] Result<void> tray_notice(const IconImage& icon, const std::string& tooltip, const std::string& title,
                           const std::string& text) override;
  void tray_remove() override;
  void tray_show_menu(const std::vector<MenuItem>& items) override;
  void tray_menu_changed(const std::vector<MenuItem>& items) override;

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
  void webview_fit() override {}  // the toolkit keeps the view filling the window

  void message_box(const std::string& title, const std::string& text) override;

  InstanceRole instance_claim(const std::string& name, const std::filesystem::path& data_folder) override;
  [[nodiscard]] Result<void> instance_signal_show(const std::string& name, const std::filesystem::path& data_folder) override;

  [[nodiscard]] Result<void> open_in_shell(const std::string& target) override;

  AwaySupport away_support() const override { return away_.support(); }
  void away_listen(bool on) override { away_.listen(on); }
  void idle_query() override { away_.query_idle(); }
  void idle_watch_return() override { away_.watch_return(); }

 private:
  bool wake_impl() override;
  void cancel_wake_impl() override;
  [[nodiscard]] Result<void> webview_start_impl(const WebViewSpec& spec) override;
  void window_destroy_impl() override;

  struct Mirror {
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    std::optional<Rect> rect;
    std::optional<Rect> normal;
  };
  struct Child {
    pid_t pid = -1;
    std::unique_ptr<Channel> channel;
    bool ending = false;  // we asked it to end: its death is no loss
    bool initialized = false;  // it has been told what window to make
    std::shared_ptr<struct Reaper> reaper;
  };

  [[nodiscard]] Result<void> ensure_child();
  [[nodiscard]] Result<void> spawn_child();
  void send(const Json& message);
  [[nodiscard]] Result<void> send_to_view(const Json& message);  // fails when no web view is there to take it
  void end_child_if_idle();
  void end_child();
  void on_child_message(Json& message);
  void on_child_closed();
  const ScreenInfo& screen() const;

  std::string window_program_;
  GMainLoop* loop_ = nullptr;
  bool prestart_ = false;
  std::map<int, unsigned> timers_;
  unsigned signal_sources_[3] = {0, 0, 0};

  unsigned post_source_ = 0;  // the idle source that runs posted tasks; written under the tasks' lock

  Tray tray_;
  AwayWatch away_;
  IconImage tray_icon_;
  InstanceServer instance_;
  mutable std::optional<ScreenInfo> screen_;

  // The window as the core asked for it, replayed to every new window process.
  std::optional<WindowSpec> spec_;
  IconImage large_icon_, small_icon_;
  bool dark_ = true;
  uint32_t caption_ = 0;
  bool theme_set_ = false;
  Mirror mirror_;


  std::unique_ptr<Child> child_;
  bool webview_active_ = false;
  uint32_t webview_generation_ = 0;
  int next_script_ = 1;
  bool capture_pending_ = false;  // a capture the window process owes an answer for
  int boxes_open_ = 0;
  std::vector<GMainLoop*> box_loops_;
  uint64_t show_seq_ = 0;
  // A drain in progress: the id it waits for, the last id answered, and the window's other
  // messages held until it is over (a close during a hide must not start a second hide).
  uint64_t drain_id_ = 0;
  uint64_t drained_id_ = 0;
  bool draining_ = false;
  std::vector<Json> held_;
};

}  // namespace tarvelle::linux_edge
