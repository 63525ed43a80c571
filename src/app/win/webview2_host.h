#pragma once
// The system web view in the main window: environment, controller and web view from the
// WebView2 loader, set up for the interface page, and the calls of Desktop's web view part on
// top of them. What happens later (a start completing, a page message, a lost view) is told
// to WebView2Events, on the main thread, from within the runtime's callbacks.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/desktop.h"
#include "app/win/webview2_abi.h"
#include "app/win/webview2_com.h"

namespace tarvelle::win_edge {

class WebView2Events {
 public:
  virtual ~WebView2Events() = default;
  virtual void webview_started(uint32_t generation, const Result<void>& started) = 0;
  virtual void webview_lost(uint32_t generation) = 0;
  virtual void startup_script_added(uint32_t generation, bool ok, const std::string& script_id) = 0;
  virtual void page_message(const PageMessage& message) = 0;
  virtual void capture_finished(bool ok) = 0;
};

// The loader's entry point, or why it could not be found (Error::code: the HRESULT).
using LoaderEntry = Result<wv2::CreateEnvironmentWithOptions>;
using Loader = std::function<LoaderEntry()>;

// WebView2Loader.dll beside the program or in the system folders (never the current folder),
// loaded once and kept for the life of the process.
LoaderEntry load_webview2_loader();

// The system's description of an HRESULT, in one line.
std::string hresult_text(HRESULT result);
// The failure of a web view step: its HRESULT as code, hresult_text as message.
std::unexpected<Error> hresult_failure(const char* step, HRESULT result);

// The address the host lets the web view show: the interface's own origin, or a blank page.
bool is_own_page_address(std::string_view uri);

class WebView2Host {
 public:
  explicit WebView2Host(WebView2Events& events, Loader loader = load_webview2_loader);
  ~WebView2Host();
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // The calls of Desktop's web view part, with its contracts; the view fills `window`.
  [[nodiscard]] Result<void> start(HWND window, const WebViewSpec& spec);
  void discard(uint32_t generation);
  void close();
  [[nodiscard]] Result<void> add_startup_script(uint32_t generation, const std::string& script);
  void remove_startup_script(const std::string& script_id);
  [[nodiscard]] Result<void> navigate(const std::string& url);
  [[nodiscard]] Result<void> reload();
  [[nodiscard]] Result<void> post_json(const std::string& json);
  [[nodiscard]] Result<void> drain(uint32_t timeout_ms);
  [[nodiscard]] Result<void> execute_script(const std::string& script);
  [[nodiscard]] Result<void> capture_png(const std::string& path);
  void set_background(uint32_t rgb);
  void focus();
  void fit();

  bool has_view() const { return static_cast<bool>(view_); }

 private:
  bool current(uint32_t generation) const { return active_ && generation == generation_; }
  void environment_ready(uint32_t generation, HRESULT result, wv2::ICoreWebView2Environment* environment);
  void controller_ready(uint32_t generation, HRESULT result, wv2::ICoreWebView2Controller* controller);
  HRESULT set_up(uint32_t generation, Com<wv2::ICoreWebView2Controller> controller);
  void fail(uint32_t generation, HRESULT result);
  HRESULT on_page_message(wv2::ICoreWebView2* sender, wv2::ICoreWebView2WebMessageReceivedEventArgs* args);

  WebView2Events& events_;
  Loader loader_;
  HWND window_ = nullptr;
  WebViewSpec spec_;
  bool active_ = false;
  uint32_t generation_ = 0;
  Com<wv2::ICoreWebView2Controller> controller_;
  Com<wv2::ICoreWebView2> view_;
  uint64_t drain_sent_ = 0;
  uint64_t drain_seen_ = 0;
  bool draining_ = false;
  // Callbacks the runtime still holds reach this host only while it exists.
  std::shared_ptr<WebView2Host*> alive_;
};

}  // namespace tarvelle::win_edge
