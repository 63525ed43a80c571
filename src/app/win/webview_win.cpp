// The system web view. Its host (environment, controller, the page's bridge) is built on the
// WebView2 loader, which is loaded at run time from the program's folder or the system's; where
// it is missing, a start fails with the system's reason and the core tells the user.
#include "app/win/webview_win.h"

#include <windows.h>

#include "app/win/wide.h"
#include "app/win/win_desktop.h"

namespace tarvelle::win_edge {

struct WebView::Impl {
  WinDesktop& desktop;

  // Answers a start from the message loop, as the loader's completion would.
  void report_start_failure(uint32_t generation, std::string error) {
    desktop.post([&desktop = desktop, generation, error = std::move(error)] {
      if (DesktopEvents* events = desktop.events()) events->on_webview_started(generation, false, error);
    });
  }
};

WebView::WebView(WinDesktop& desktop) : impl_(std::make_unique<Impl>(Impl{desktop})) {}
WebView::~WebView() = default;

bool WebView::start(const WebViewSpec& spec, std::string&) {
  // Only the program's own folder and the system folders: never the current directory.
  HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!loader) {
    impl_->report_start_failure(spec.generation, last_error_text());
    return true;
  }
  FreeLibrary(loader);
  // The host on top of the loader is not part of this program yet.
  impl_->report_start_failure(spec.generation, system_error_text(E_NOTIMPL));
  return true;
}

void WebView::discard(uint32_t) {}
void WebView::close() {}

bool WebView::add_startup_script(uint32_t, const std::string&, std::string& error) {
  error = "no web view";
  return false;
}

void WebView::remove_startup_script(const std::string&) {}
bool WebView::navigate(const std::string&) { return false; }
bool WebView::reload() { return false; }
bool WebView::post_json(const std::string&) { return false; }
void WebView::drain(uint32_t) {}
bool WebView::execute_script(const std::string&) { return false; }
bool WebView::capture_png(const std::string&) { return false; }
void WebView::set_background(uint32_t) {}
void WebView::focus() {}
void WebView::fit() {}

}  // namespace tarvelle::win_edge
