/*
 * Carries the core's calls out as Win32 calls and brings window messages back as DesktopEvents
 * calls. Messages travel from run() through window_procedure, which finds the desktop in a
 * thread-local slot, to handle(), which picks the event. Most calls hang on window_: window_create
 * sets it, window_destroy_impl clears it, and many methods do nothing or report failure without
 * it. Worker threads use post_window_ alone, to announce queued tasks with a message that the main
 * thread answers by running them. Web view calls pass straight to the WebView object, which lives
 * as long as the desktop.
 */
#include "app/win/win_desktop.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <limits>
#include <utility>

#include "app/away_idle.h"
#include "app/shell.h"
#include "app/win/tray_win.h"
#include "app/win/wide.h"
#include "draw/icon_handle.h"

namespace tarvelle::win_edge {

namespace {

// Title-bar attributes of Windows 10 20H1 and later; older systems refuse them, which is fine.
constexpr DWORD TITLE_BAR_DARK_MODE = 20;
constexpr DWORD TITLE_BAR_CAPTION_COLOR = 35;

// The main thread's slot: the window procedure finds its desktop here.
thread_local WinDesktop* t_desktop = nullptr;

// LONG has 32 bits on Windows, so a plain cast of a larger value would wrap to the other sign.
// Clamping keeps a far-off edge on its own side.
LONG saturated(int64_t value) {
  if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(value);
}

int32_t saturated32(int64_t value) { return static_cast<int32_t>(saturated(value)); }

}  // namespace

// The sums are made in 64 bits, where they cannot overflow, and then clamped. A left of 2147483000
// with a width of 1000 gives 2147484000, which becomes a right edge of 2147483647.
RECT to_rect(const Rect& rect) {
  return RECT{rect.left, rect.top, saturated(int64_t{rect.left} + rect.width),
              saturated(int64_t{rect.top} + rect.height)};
}

// The differences can need 33 bits: from -2147483648 to 2147483647 is 4294967295, which is clamped
// to a width of 2147483647.
Rect from_rect(const RECT& rect) {
  return Rect{rect.left, rect.top, saturated32(int64_t{rect.right} - rect.left),
              saturated32(int64_t{rect.bottom} - rect.top)};
}

// RegisterWindowMessageW gives every program in the session the same number for this text, which
// is how the shell's broadcast is recognised. It gives 0 on failure, and handle() checks for that.
WinDesktop::WinDesktop(HINSTANCE instance)
    : instance_(instance), taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {
  // The first desktop on a thread keeps the slot. The window of a second one would get only the
  // default handling, since window_procedure compares against the first one's window.
  if (!t_desktop) t_desktop = this;
  webview_ = std::make_unique<WebView>(*this);
}

WinDesktop::~WinDesktop() {
  set_events(nullptr);  // the core may already be gone
  // The web view goes while its parent window still exists.
  webview_.reset();
  // Out of the slot first: a window destroyed here must not end the thread's message loop.
  if (t_desktop == this) t_desktop = nullptr;
  // From here wake_impl reports false, so worker threads stop posting to a window that is about to
  // go.
  post_window_ = nullptr;
  placeholder_.clear();
  // Skipped when window_destroy_impl has already run. The icons are members and are released after
  // this body, so the window does not outlive them.
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  end_posting();
}

// GetMessageW returns 0 for WM_QUIT and -1 on failure; testing for more than 0 ends the loop on
// both. The null window filter lets messages for all of this thread's windows through, not just
// the main one's.
int WinDesktop::run() {
  MSG message;
  // A window destroyed before the loop started has posted its WM_QUIT already.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  end_posting();
  return 0;
}

// ---- the window procedure

LRESULT CALLBACK WinDesktop::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WinDesktop* self = t_desktop;
  // Messages sent while CreateWindowExW runs (before the handle is stored) get the defaults.
  if (!self || !self->window_ || window != self->window_) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT WinDesktop::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_MOVE:
    case WM_SIZE:
      // Only a new size changes the client area the placeholder is laid out in; a plain move
      // leaves it as it is.
      if (message == WM_SIZE) placeholder_.layout();
      if (DesktopEvents* e = events()) e->on_window_moved_or_resized();
      break;
    case WM_CTLCOLORSTATIC:
      if (HBRUSH brush = placeholder_.color(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), background_))
        return reinterpret_cast<LRESULT>(brush);
      break;
    case WM_NOTIFY:
      if (placeholder_.notify(*reinterpret_cast<const NMHDR*>(lparam))) return 0;
      break;
    case WM_SETFOCUS:
      if (DesktopEvents* e = events()) e->on_window_focused();
      return 0;
    case WM_CLOSE:
      // Returning without DefWindowProcW keeps the window open, because the default handling of
      // WM_CLOSE destroys it. The core decides what closing means.
      if (DesktopEvents* e = events()) e->on_close_requested();
      return 0;
    case WM_QUERYENDSESSION:
      // Agrees to the session ending. Nothing is wound up yet, as another program may still
      // refuse; that waits for WM_ENDSESSION.
      return 1;
    case WM_ENDSESSION:
      // A zero wparam means that the session end was called off, so the core hears nothing.
      if (DesktopEvents* e = wparam ? events() : nullptr) e->on_session_ending();
      return 0;
    case WM_ERASEBKGND:
      // The window class has no background brush, so this is what fills the client area; the 1
      // tells Windows that the erasing is done.
      paint_background(reinterpret_cast<HDC>(wparam));
      return 1;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = min_track_size_.width;
      info->ptMinTrackSize.y = min_track_size_.height;
      return 0;
    }
    case WM_TIMER:
      // KillTimer does not take back a WM_TIMER already in the queue. Checking the set stops a
      // timer killed a moment ago from still reaching the core.
      if (!timers_.contains(wparam)) break;
      if (DesktopEvents* e = events()) e->on_timer(static_cast<int>(wparam));
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the suggested rectangle keeps the window's apparent size on the new monitor. The
      // call sends WM_MOVE and WM_SIZE back through handle(), so the core learns of the change
      // that way.
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_APP_SHOW:
      if (DesktopEvents* e = events()) e->on_show_requested();
      return 0;
    case WM_APP_TRAY:
      if (DesktopEvents* e = events()) e->on_tray(tray_mouse_from(lparam));
      return 0;
    case WM_APP_RUN_POSTED:
      run_posted();
      return 0;
    case WM_POWERBROADCAST:
    case WM_WTSSESSION_CHANGE:
      // Sleep, wake, lock and unlock count only while a run is watched.
      if (DesktopEvents* e = away_listening_ ? events() : nullptr; e && map_away_window_message(*e, message, wparam))
        return message == WM_POWERBROADCAST ? TRUE : 0;
      break;
    default:
      // The shell restarted: the icon must be added again.
      if (taskbar_created_ != 0 && message == taskbar_created_) {
        if (DesktopEvents* e = events()) e->on_tray_host_restarted();
        return 0;
      }
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void WinDesktop::paint_background(HDC dc) {
  RECT client{};
  if (!GetClientRect(window_, &client)) client = RECT{};
  // The bytes swap ends on the way: a background of 0x112233 becomes the COLORREF 0x00332211.
  HBRUSH brush = CreateSolidBrush(colorref_from_rgb(background_));
  if (!brush) return;
  FillRect(dc, &client, brush);
  DeleteObject(brush);
}

// ---- window

Result<void> WinDesktop::window_create(const WindowSpec& spec) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  if (!module) return fail_with("create the window", last_error_text());
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  if (!arrow) return fail_with("create the window", last_error_text());
  instance_ = module;
  // The class carries the instance name so that a second process can find this window by it in
  // instance_signal_show.
  class_name_ = utf8_to_wide(spec.instance_name);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = module;
  window_class.hCursor = arrow;
  window_class.lpszClassName = class_name_.c_str();
  RegisterClassExW(&window_class);  // a failure shows up as a failed creation
  min_track_size_ = spec.min_size;
  background_ = spec.background;
  const RECT r = to_rect(spec.rect);
  // Without WS_VISIBLE the window starts hidden until window_show. WS_CLIPCHILDREN keeps the
  // background fill from painting over child windows.
  HWND window = CreateWindowExW(0, class_name_.c_str(), utf8_to_wide(spec.title).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, module, nullptr);
  if (!window) return fail_with("create the window", last_error_text());
  // From this assignment on, window_procedure hands messages to handle(); those sent during
  // creation have already had the defaults.
  window_ = window;
  post_window_ = window;
  wake_posted();  // tasks posted before the window existed
  if (away_listening_) {
    // away_listen returns at once when the flag already matches, so it is cleared first to make
    // the call really register.
    away_listening_ = false;
    away_listen(true);  // asked before the window existed
  }
  return {};
}

void WinDesktop::window_show(ShowMode mode) {
  if (!window_) return;
  ShowWindow(window_, mode == ShowMode::Maximize ? SW_SHOWMAXIMIZED : mode == ShowMode::Restore ? SW_RESTORE : SW_SHOW);
}

void WinDesktop::window_hide() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

void WinDesktop::window_to_front() {
  // Windows may refuse the foreground to a background process. When a second instance asks for the
  // window, it gives that permission first, in instance_signal_show.
  if (window_) SetForegroundWindow(window_);
}

bool WinDesktop::window_visible() const { return window_ && IsWindowVisible(window_); }
bool WinDesktop::window_minimized() const { return window_ && IsIconic(window_); }
bool WinDesktop::window_maximized() const { return window_ && IsZoomed(window_); }

std::optional<Rect> WinDesktop::window_rect() const {
  RECT r{};
  if (!window_ || !GetWindowRect(window_, &r)) return std::nullopt;
  return from_rect(r);
}

// Gives the restored position even while the window is minimized or maximized, which window_rect
// does not.
std::optional<Rect> WinDesktop::window_normal_rect() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!window_ || !GetWindowPlacement(window_, &placement)) return std::nullopt;
  RECT r = placement.rcNormalPosition;
  // The placement is in workspace coordinates (relative to the monitor's work area); the
  // stored placement and CreateWindowExW use screen coordinates.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // With a 48 pixel taskbar along the top, rcWork.top - rcMonitor.top is 48, so a stored top of
  // 100 becomes 148 on the screen. With the taskbar at the bottom both offsets are 0. If the
  // monitor query fails, the rectangle stays unshifted.
  if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor))
    OffsetRect(&r, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
  return from_rect(r);
}

void WinDesktop::window_set_icons(const IconImage& large, const IconImage& small) {
  if (!window_) return;
  // Both handles are made before either is set, so a failure cannot leave a new icon beside an old
  // one.
  OwnedIcon big(create_icon_handle(large));
  OwnedIcon little(create_icon_handle(small));
  if (!big || !little) return;  // the icons in use stay
  // WM_SETICON does not copy the icon: the window goes on using the handle, so the desktop must
  // own it for as long as it is shown.
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little.get()));
  large_icon_ = std::move(big);  // the previous pair is destroyed now that nothing shows it
  small_icon_ = std::move(little);
}

void WinDesktop::window_set_title_bar_theme(bool dark, uint32_t caption_rgb) {
  if (!window_) return;
  BOOL dark_mode = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window_, TITLE_BAR_DARK_MODE, &dark_mode, sizeof dark_mode);
  COLORREF caption = colorref_from_rgb(caption_rgb);
  DwmSetWindowAttribute(window_, TITLE_BAR_CAPTION_COLOR, &caption, sizeof caption);
}

void WinDesktop::window_set_background(uint32_t rgb) {
  background_ = rgb;
  // RDW_ERASE brings a WM_ERASEBKGND that repaints in the new colour, and RDW_ALLCHILDREN makes
  // the child controls redraw too. Without a window the colour is only stored, and window_create
  // later replaces it with the one in its spec.
  if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void WinDesktop::window_set_placeholder(const std::string& text, const std::string& link) {
  placeholder_.show(window_, text, link);
}

void WinDesktop::window_destroy_impl() {
  if (!window_) return;
  // window_ stays set until DestroyWindow returns, because window_procedure needs it to route
  // WM_DESTROY to handle(), where the quit message is posted. Clearing it earlier would leave
  // run() waiting.
  HWND window = window_;
  timers_.clear();
  if (session_notices_) WTSUnRegisterSessionNotification(window);
  session_notices_ = false;
  post_window_ = nullptr;
  placeholder_.clear();
  DestroyWindow(window);  // its WM_DESTROY ends the message loop; a failure is ignored
  window_ = nullptr;
  // Released only after the window that was showing them.
  large_icon_.reset();
  small_icon_.reset();
}

WorkArea WinDesktop::primary_work_area() const {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) area = RECT{};
  WorkArea work;
  work.area = from_rect(area);
  work.dpi = GetDpiForSystem();
  return work;
}

bool WinDesktop::rect_on_a_monitor(const Rect& rect) const {
  const RECT r = to_rect(rect);
  // Any overlap with a monitor is enough, however small; null comes back only when the rectangle
  // touches none.
  return MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
}

// Passing -1 for both sizes asks Windows to take as many pages as it can out of the working set;
// they come back when next touched.
void WinDesktop::trim_memory() { SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)); }

// ---- timers

void WinDesktop::timer_set(int id, uint32_t interval_ms) {
  // Ids must be positive: a negative one would turn into a huge number when cast to UINT_PTR.
  // Setting an id that is already running replaces its interval.
  if (!window_ || id <= 0) return;
  if (SetTimer(window_, static_cast<UINT_PTR>(id), interval_ms, nullptr)) timers_.insert(static_cast<UINT_PTR>(id));
}

void WinDesktop::timer_kill(int id) {
  if (id <= 0) return;
  if (window_) KillTimer(window_, static_cast<UINT_PTR>(id));
  timers_.erase(static_cast<UINT_PTR>(id));
}

// ---- notification area

bool WinDesktop::shell_notify(DWORD message, const NOTIFYICONDATAW& data) {
  if (!window_) return false;
  // Shell_NotifyIconW takes a pointer to non-const data, hence the copy.
  NOTIFYICONDATAW copy = data;
  // Only a notice's result is looked at: a lost icon comes back on "TaskbarCreated".
  return Shell_NotifyIconW(message, &copy) != FALSE;
}

void WinDesktop::tray_add(const IconImage& icon, const std::string& tooltip) {
  (void)shell_notify(NIM_ADD, tray_icon_data(window_, WM_APP_TRAY, tray_icon_.get(icon), tooltip));
}

void WinDesktop::tray_modify(const IconImage& icon, const std::string& tooltip) {
  (void)shell_notify(NIM_MODIFY, tray_icon_data(window_, WM_APP_TRAY, tray_icon_.get(icon), tooltip));
}

Result<void> WinDesktop::tray_notice(const IconImage& icon, const std::string& tooltip, const std::string& title,
                                     const std::string& text) {
  // A notice is a change to the existing icon, so it fails when tray_add has not put one there or
  // the shell has lost it.
  if (!shell_notify(NIM_MODIFY, tray_notice_data(window_, WM_APP_TRAY, tray_icon_.get(icon), tooltip, title, text)))
    return fail_with(ErrorKind::Missing, "show a notice", "the notification area did not take it");
  return {};
}

void WinDesktop::tray_remove() { (void)shell_notify(NIM_DELETE, tray_icon_data(window_, WM_APP_TRAY, nullptr, "")); }

void WinDesktop::tray_show_menu(const std::vector<MenuItem>& items) {
  if (!window_) return;
  int command = track_tray_menu(window_, items);
  // The listener is looked up after the menu call, so one removed in the meantime is not called.
  if (DesktopEvents* e = events()) e->on_tray_menu_command(command);
}

// ---- web view

Result<void> WinDesktop::webview_start_impl(const WebViewSpec& spec) { return webview_->start(spec); }
void WinDesktop::webview_discard(uint32_t generation) { webview_->discard(generation); }
void WinDesktop::webview_close() { webview_->close(); }
Result<void> WinDesktop::webview_add_startup_script(uint32_t generation, const std::string& script) {
  return webview_->add_startup_script(generation, script);
}
void WinDesktop::webview_remove_startup_script(const std::string& script_id) { webview_->remove_startup_script(script_id); }
Result<void> WinDesktop::webview_navigate(const std::string& url) { return webview_->navigate(url); }
Result<void> WinDesktop::webview_reload() { return webview_->reload(); }
Result<void> WinDesktop::webview_post_json(const std::string& json) { return webview_->post_json(json); }
Result<void> WinDesktop::webview_drain(uint32_t timeout_ms) { return webview_->drain(timeout_ms); }
Result<void> WinDesktop::webview_execute_script(const std::string& script) { return webview_->execute_script(script); }
Result<void> WinDesktop::webview_capture_png(const std::string& path) { return webview_->capture_png(path); }
void WinDesktop::webview_set_background(uint32_t rgb) { webview_->set_background(rgb); }
void WinDesktop::webview_focus() { webview_->focus(); }
void WinDesktop::webview_fit() { webview_->fit(); }

// ---- message box, single instance, shell

void WinDesktop::message_box(const std::string& title, const std::string& text) {
  // Modal: the message loop of the box keeps timers and the notification area alive.
  MessageBoxW(window_, utf8_to_wide(text).c_str(), utf8_to_wide(title).c_str(), MB_ICONERROR);
}

InstanceRole WinDesktop::instance_claim(const std::string& name, const std::filesystem::path&) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, utf8_to_wide(name).c_str());
  // Read straight after the call, before another one can overwrite it. It matters on success too:
  // opening an existing mutex returns a valid handle together with ERROR_ALREADY_EXISTS.
  const DWORD error = GetLastError();
  if (mutex && error == ERROR_ALREADY_EXISTS) {
    // A second instance must not hold on to the mutex, or the name would stay taken after the
    // first has ended.
    CloseHandle(mutex);
    return InstanceRole::Second;
  }
  // With no handle and no sign of another instance, the caller learns that nothing guards against
  // a second start.
  if (!mutex) return error == ERROR_ALREADY_EXISTS ? InstanceRole::Second : InstanceRole::Unguarded;
  instance_mutex_ = mutex;  // never released: the process's end does it
  return InstanceRole::First;
}

Result<void> WinDesktop::instance_signal_show(const std::string& name, const std::filesystem::path&) {
  // The name must be the one given to window_create as instance_name, since that became the window
  // class.
  HWND first = FindWindowW(utf8_to_wide(name).c_str(), nullptr);
  if (!first)
    return fail_with(ErrorKind::Missing, "ask the running Tarvelle to show itself", "its window was not found");
  // The first instance may then take the foreground, which we hold as the program just started.
  AllowSetForegroundWindow(ASFW_ANY);
  // Posted, not sent, so this process does not wait for the first one to handle it.
  if (!PostMessageW(first, WM_APP_SHOW, 0, 0))
    return fail_with("ask the running Tarvelle to show itself", last_error_text());
  return {};
}

// The qualified name picks the free function; unqualified, the method would call itself.
Result<void> WinDesktop::open_in_shell(const std::string& target) { return tarvelle::open_in_shell(target); }

// ---- away time

AwaySupport WinDesktop::away_support() const {
  AwaySupport support;
  support.idle = true;
  support.idle_return = false;
  support.lock = lock_reported_;
  support.sleep = true;  // every top-level window hears of it, hidden ones too
  return support;
}

void WinDesktop::away_listen(bool on) {
  if (on == away_listening_) return;
  // Kept even without a window, so that window_create can register later.
  away_listening_ = on;
  if (!window_) return;
  if (!on) {
    if (session_notices_) WTSUnRegisterSessionNotification(window_);
    session_notices_ = false;
    return;
  }
  session_notices_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION);
  // Reported at most once, since lock_reported_ does not become true again. Sleep and wake still
  // arrive without the registration.
  if (!session_notices_ && lock_reported_) {
    lock_reported_ = false;  // the lock cannot be seen here
    if (DesktopEvents* e = events()) e->on_away_support_changed();
  }
}

void WinDesktop::idle_query() {
  // The answer comes through the event before this call returns.
  if (DesktopEvents* e = events()) e->on_idle_time(system_idle_ms());
}

// ---- tasks from other threads: one message carries every task queued until it is handled

bool WinDesktop::wake_impl() {
  // Loaded once, so the check and the post use the same handle even if the main thread clears it
  // in between. A false result leaves tasks unannounced; window_create wakes them once there is a
  // window.
  HWND window = post_window_.load();
  return window && PostMessageW(window, WM_APP_RUN_POSTED, 0, 0);
}

}  // namespace tarvelle::win_edge
