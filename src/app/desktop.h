#pragma once
// What the host needs from the desktop it lives in. The core calls Desktop; the desktop calls
// back into the core through DesktopEvents. Implementations: src/app/linux (GLib main process
// plus a GTK/WebKitGTK window process), a Win32/WebView2 one, and the tests' FakeDesktop.
// Every call and every callback happens on the main thread, except Desktop::post.
// The program entry connects the two (desktop.set_events(&app)); App never calls set_events.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "draw/picture.h"

namespace tarvelle {

// The primary monitor's work area (physical pixels) and the system DPI (96 = scale 1).
struct WorkArea {
  Rect area;
  uint32_t dpi = 96;
};

struct WindowSpec {
  std::string title;          // "Tarvelle"
  std::string instance_name;  // window class / application id, one per data folder
  Rect rect;                  // outer rectangle of the normal window
  Size min_size;              // minimum tracking size
  uint32_t background = 0;    // 0xRRGGBB painted before the page draws
};

enum class ShowMode { Show, Restore, Maximize };

// What happened on the notification-area icon.
enum class TrayMouse { Move, LeftClick, MenuRequest, Other };

// One item of the tray menu. Texts follow the Windows menu rule: "&&" is a literal ampersand.
struct MenuItem {
  enum class Kind { Text, Separator };
  Kind kind = Kind::Text;
  std::string text;
  int command = 0;
  bool grayed = false;
  bool is_default = false;
  bool operator==(const MenuItem&) const = default;
};

struct WebViewSpec {
  uint32_t generation = 0;
  std::string user_data_folder;  // WebViewDataDir
  std::string ui_folder;         // UiFolder, served read-only under the page origin
  uint32_t background = 0;       // 0xRRGGBB
  bool shot_mode = false;        // the window must be mapped for a capture
};

// A message the page posted: its JSON text exactly as posted, and who sent it.
struct PageMessage {
  std::string json;
  std::string source;  // address of the document that posted it
  bool main_frame = false;
  // The text of the message's "json" member when it travelled beside the message (not in it).
  std::optional<std::string> document;
};

// What the desktop can tell about the user being away, as far as it knows now.
struct AwaySupport {
  bool idle = false;         // idle_query answers with the time since the last input
  bool idle_return = false;  // idle_watch_return reports the first input after an idle time
  bool lock = false;         // the session's lock and unlock are reported
  bool sleep = false;        // going to sleep and waking are reported
  bool operator==(const AwaySupport&) const = default;
};

enum class InstanceRole {
  First,      // we hold the instance lock
  Second,     // another process holds it
  Unguarded,  // the lock could not be made; run without single-instance protection
};

class DesktopEvents {
 public:
  virtual ~DesktopEvents() = default;
  virtual void on_close_requested() = 0;  // title-bar close, Alt+F4, the window manager
  virtual void on_session_ending() = 0;   // the session ends (or SIGTERM/SIGINT/SIGHUP)
  virtual void on_window_moved_or_resized() = 0;
  virtual void on_window_focused() = 0;
  virtual void on_timer(int id) = 0;
  virtual void on_tray(TrayMouse what) = 0;
  virtual void on_tray_menu_command(int command) = 0;  // 0: dismissed
  virtual void on_tray_host_restarted() = 0;           // the tray host came back: add the icon again
  virtual void on_show_requested() = 0;                // a second instance asked us to show
  // The web view of `generation` is ready, or could not be made (the error says why).
  virtual void on_webview_started(uint32_t generation, const Result<void>& started) = 0;
  // The web view went away without being asked (its process died): treated like a hide.
  virtual void on_webview_lost(uint32_t generation) = 0;
  virtual void on_startup_script_added(uint32_t generation, bool ok, const std::string& script_id) = 0;
  virtual void on_page_message(const PageMessage& message) = 0;
  virtual void on_capture_finished(bool ok) = 0;
  // Away time: the answer to idle_query (none: the desktop could not tell), the first input
  // after idle_watch_return, the session locked or unlocked, the computer about to sleep or awake.
  virtual void on_idle_time(std::optional<uint64_t> idle_ms) = 0;
  virtual void on_user_active() = 0;
  virtual void on_session_locked(bool locked) = 0;
  virtual void on_sleep(bool sleeping) = 0;
  // What away_support() says has changed (a service came or went).
  virtual void on_away_support_changed() = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual void set_events(DesktopEvents* events) = 0;

  // Main window.
  [[nodiscard]] virtual Result<void> window_create(const WindowSpec& spec) = 0;
  virtual void window_show(ShowMode mode) = 0;
  virtual void window_hide() = 0;
  virtual void window_to_front() = 0;
  virtual bool window_visible() const = 0;
  virtual bool window_minimized() const = 0;
  virtual bool window_maximized() const = 0;
  virtual std::optional<Rect> window_rect() const = 0;         // outer rectangle now
  virtual std::optional<Rect> window_normal_rect() const = 0;  // restored rectangle
  virtual void window_set_icons(const IconImage& large, const IconImage& small) = 0;
  virtual void window_set_title_bar_theme(bool dark, uint32_t caption_rgb) = 0;
  virtual void window_set_background(uint32_t rgb) = 0;
  // Words on the background while the window shows no page (what is missing) and a web address
  // under them that the shell opens when clicked; an empty text removes them. A desktop that
  // draws nothing over its background keeps this default.
  virtual void window_set_placeholder(const std::string& /*text*/, const std::string& /*link*/) {}
  virtual void window_destroy() = 0;  // ends the main loop once nothing else runs
  virtual WorkArea primary_work_area() const = 0;
  virtual bool rect_on_a_monitor(const Rect& rect) const = 0;
  virtual void trim_memory() = 0;

  // Window timers by id; setting an armed id re-arms it.
  virtual void timer_set(int id, uint32_t interval_ms) = 0;
  virtual void timer_kill(int id) = 0;

  // Notification-area icon. Texts arrive already fitted to their fields. A notice fails with
  // ErrorKind::Missing when nothing on the desktop could show it (no notification server).
  virtual void tray_add(const IconImage& icon, const std::string& tooltip) = 0;
  virtual void tray_modify(const IconImage& icon, const std::string& tooltip) = 0;
  [[nodiscard]] virtual Result<void> tray_notice(const IconImage& icon, const std::string& tooltip, const std::string& title,
                                   const std::string& text) = 0;
  virtual void tray_remove() = 0;
  // Show these items now (Windows) or serve them as the menu about to show (Linux);
  // the choice arrives as on_tray_menu_command.
  virtual void tray_show_menu(const std::vector<MenuItem>& items) = 0;
  // What the menu shows has changed (the timer, the language, a known update): a desktop that
  // serves its menu ahead of time (dbusmenu) replaces it; one that builds it at each click
  // has nothing to do.
  virtual void tray_menu_changed(const std::vector<MenuItem>& items) = 0;

  // Web view. Completions arrive as DesktopEvents; an error means the call itself failed.
  // At most one view exists; a start answers on_webview_started with its generation.
  [[nodiscard]] virtual Result<void> webview_start(const WebViewSpec& spec) = 0;
  virtual void webview_discard(uint32_t generation) = 0;  // release a stale start's web view
  virtual void webview_close() = 0;
  [[nodiscard]] virtual Result<void> webview_add_startup_script(uint32_t generation, const std::string& script) = 0;
  virtual void webview_remove_startup_script(const std::string& script_id) = 0;
  [[nodiscard]] virtual Result<void> webview_navigate(const std::string& url) = 0;
  [[nodiscard]] virtual Result<void> webview_reload() = 0;
  [[nodiscard]] virtual Result<void> webview_post_json(const std::string& json) = 0;
  // Returns once every message the page posted before this call has been handed to
  // on_page_message: what the page sent before a hide or quit is kept. Fails with
  // ErrorKind::TimedOut when timeout_ms passed first.
  [[nodiscard]] virtual Result<void> webview_drain(uint32_t timeout_ms) = 0;
  [[nodiscard]] virtual Result<void> webview_execute_script(const std::string& script) = 0;
  [[nodiscard]] virtual Result<void> webview_capture_png(const std::string& path) = 0;
  virtual void webview_set_background(uint32_t rgb) = 0;
  virtual void webview_focus() = 0;
  virtual void webview_fit() = 0;  // fit the view to the window's client area

  // A modal error message (icon: error).
  virtual void message_box(const std::string& title, const std::string& text) = 0;

  // Single instance, one per instance name (of the data folder given, where a desktop may keep
  // its guard when it has no better place).
  virtual InstanceRole instance_claim(const std::string& name, const std::filesystem::path& data_folder) = 0;
  // One attempt to reach the first instance.
  [[nodiscard]] virtual Result<void> instance_signal_show(const std::string& name, const std::filesystem::path& data_folder) = 0;

  // Opens a web address or a folder with the desktop's default handler.
  [[nodiscard]] virtual Result<void> open_in_shell(const std::string& target) = 0;

  // Away time. Nothing is watched until away_listen(true) (while a work timer runs); off
  // releases everything it held. idle_query may answer before it returns.
  virtual AwaySupport away_support() const = 0;
  virtual void away_listen(bool on) = 0;
  virtual void idle_query() = 0;
  virtual void idle_watch_return() = 0;

  // From any thread: run task on the main thread. The task owns what it carries; it is
  // destroyed without running when the main loop has ended.
  virtual void post(std::move_only_function<void()> task) = 0;
};

}  // namespace tarvelle
