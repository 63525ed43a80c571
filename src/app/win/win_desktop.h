#pragma once
// The Desktop on Windows: one top-level window whose procedure turns window messages into the
// core's events, its timers, the notification-area icon and menu, message boxes, the named
// mutex of the single instance, and tasks posted from worker threads.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/desktop_base.h"
#include "app/win/icons_win.h"
#include "app/win/webview_win.h"
#include "app/win/window_text_win.h"

namespace tarvelle::win_edge {

// Application messages of the main window (WM_APP + n).
inline constexpr UINT WM_APP_SHOW = WM_APP + 1;  // from a second instance
inline constexpr UINT WM_APP_TRAY = WM_APP + 2;  // the notification-area icon's callback
inline constexpr UINT WM_APP_RUN_POSTED = WM_APP + 5;  // tasks posted from other threads wait

// The COLORREF (0x00BBGGRR) of a colour stored as 0xRRGGBB.
constexpr COLORREF colorref_from_rgb(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A rectangle of the Desktop interface as a Win32 one; right and bottom saturate.
RECT to_rect(const Rect& rect);
Rect from_rect(const RECT& rect);

class WinDesktop final : public DesktopBase {
 public:
  explicit WinDesktop(HINSTANCE instance);
  ~WinDesktop() override;
  WinDesktop(const WinDesktop&) = delete;
  WinDesktop& operator=(const WinDesktop&) = delete;

  // The message loop, until WM_QUIT (or GetMessageW failing); then tasks still posted are
  // dropped unrun. Returns the exit code.
  int run();

  HWND window_handle() const { return window_; }
  using DesktopBase::events;  // the web view tells the core through them
  HINSTANCE instance() const { return instance_; }

  [[nodiscard]] Result<void> window_create(const WindowSpec& spec) override;
  void window_show(ShowMode mode) override;
  void window_hide() override;
  void window_to_front() override;
  bool window_visible() const override;
  bool window_minimized() const override;
  bool window_maximized() const override;
  std::optional<Rect> window_rect() const override;
  std::optional<Rect> window_normal_rect() const override;
  void window_set_icons(const IconImage& large, const IconImage& small) override;
  void window_set_title_bar_theme(bool dark, uint32_t caption_rgb) override;
  void window_set_background(uint32_t rgb) override;
  void window_set_placeholder(const std::string& text, const std::string& link) override;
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
  void tray_menu_changed(const std::vector<MenuItem>&) override {}  // built afresh at each click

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

  // The named mutex and the window class carry the name; the data folder is not needed.
  InstanceRole instance_claim(const std::string& name, const std::filesystem::path& data_folder) override;
  [[nodiscard]] Result<void> instance_signal_show(const std::string& name, const std::filesystem::path& data_folder) override;

  [[nodiscard]] Result<void> open_in_shell(const std::string& target) override;

  // Away time: the idle time from GetLastInputInfo, the lock from the session's notifications
  // (WTSRegisterSessionNotification while listening), sleep from WM_POWERBROADCAST. No report of
  // the first input comes from the system, so the core asks for the idle time again instead.
  AwaySupport away_support() const override;
  void away_listen(bool on) override;
  void idle_query() override;
  void idle_watch_return() override {}

 private:
  bool wake_impl() override;
  [[nodiscard]] Result<void> webview_start_impl(const WebViewSpec& spec) override;
  void window_destroy_impl() override;

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void paint_background(HDC dc);
  bool shell_notify(DWORD message, const NOTIFYICONDATAW& data);  // false: the shell refused

  HINSTANCE instance_;
  HWND window_ = nullptr;
  std::atomic<HWND> post_window_ = nullptr;  // where other threads' tasks are announced
  UINT taskbar_created_ = 0;
  std::wstring class_name_;
  Size min_track_size_;
  uint32_t background_ = 0;
  std::set<UINT_PTR> timers_;
  HANDLE instance_mutex_ = nullptr;  // held until the process ends
  bool away_listening_ = false;
  bool session_notices_ = false;  // registered for the session's lock and unlock
  bool lock_reported_ = true;     // false once the system refused the session's notifications

  OwnedIcon large_icon_, small_icon_;  // set on the window
  IconCache tray_icon_;

  std::unique_ptr<WebView> webview_;
  WindowText placeholder_;
};

}  // namespace tarvelle::win_edge
