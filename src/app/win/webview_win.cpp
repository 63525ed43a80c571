// The system web view: the WebView2 host (webview2_host.cpp) in the main window, telling the
// core what happened from within the runtime's callbacks, which run on the main thread.
#include "app/win/webview_win.h"

#include "app/win/webview2_host.h"
#include "app/win/win_desktop.h"

namespace tarvelle::win_edge {

// Sits between the host and the desktop: the host holds this object as its listener, and the
// overrides hand its reports on unchanged, generation included, so the core can tell which start a
// report belongs to.
struct WebView::Impl final : WebView2Events {
  explicit Impl(WinDesktop& owner) : desktop(owner), host(*this) {}

  void webview_started(uint32_t generation, const Result<void>& started) override {
    // The listener is looked up at each report instead of being stored. After ~WinDesktop has
    // called set_events(nullptr), a late report from the host finds none and is dropped.
    if (DesktopEvents* events = desktop.events()) events->on_webview_started(generation, started);
  }
  void webview_lost(uint32_t generation) override {
    if (DesktopEvents* events = desktop.events()) events->on_webview_lost(generation);
  }
  void startup_script_added(uint32_t generation, bool ok, const std::string& script_id) override {
    if (DesktopEvents* events = desktop.events()) events->on_startup_script_added(generation, ok, script_id);
  }
  void page_message(const PageMessage& message) override {
    if (DesktopEvents* events = desktop.events()) events->on_page_message(message);
  }
  void capture_finished(bool ok) override {
    if (DesktopEvents* events = desktop.events()) events->on_capture_finished(ok);
  }

  // Declared before host, so the reference is already bound while host is being constructed with
  // *this.
  WinDesktop& desktop;
  WebView2Host host;
};

// Runs inside WinDesktop's constructor, before there is a window. That is why start() asks for the
// window handle and nothing here does.
WebView::WebView(WinDesktop& desktop) : impl_(std::make_unique<Impl>(desktop)) {}
// Defaulted here and not in the header, because unique_ptr can delete Impl only where the type is
// complete.
WebView::~WebView() = default;

// A start that fails at once is answered from the loop by the desktop (DesktopBase).
Result<void> WebView::start(const WebViewSpec& spec) { return impl_->host.start(impl_->desktop.window_handle(), spec); }
void WebView::discard(uint32_t generation) { impl_->host.discard(generation); }
void WebView::close() { impl_->host.close(); }
// The script's id does not come back from this call; it arrives later through
// startup_script_added, and remove_startup_script takes it.
Result<void> WebView::add_startup_script(uint32_t generation, const std::string& script) {
  return impl_->host.add_startup_script(generation, script);
}
void WebView::remove_startup_script(const std::string& script_id) { impl_->host.remove_startup_script(script_id); }
Result<void> WebView::navigate(const std::string& url) { return impl_->host.navigate(url); }
Result<void> WebView::reload() { return impl_->host.reload(); }
Result<void> WebView::post_json(const std::string& json) { return impl_->host.post_json(json); }
Result<void> WebView::drain(uint32_t timeout_ms) { return impl_->host.drain(timeout_ms); }
Result<void> WebView::execute_script(const std::string& script) { return impl_->host.execute_script(script); }
Result<void> WebView::capture_png(const std::string& path) { return impl_->host.capture_png(path); }
void WebView::set_background(uint32_t rgb) { impl_->host.set_background(rgb); }
void WebView::focus() { impl_->host.focus(); }
void WebView::fit() { impl_->host.fit(); }

}  // namespace tarvelle::win_edge
