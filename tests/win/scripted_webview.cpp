// A stand-in for the system web view, linked only into the end-to-end tests' copy of the
// program (never into Tarvelle.exe): Wine has no web view runtime, so the page is played from
// a script. After each navigation it posts, as the page, every line of ui/page.jsonl beside
// the program (one JSON message per line); everything the host gives the page (start-up
// scripts, posted messages, evaluated scripts, captures) is appended as JSON lines to
// page-log.jsonl in the web view's data folder, where the tests read it.
#include <windows.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/win/webview_win.h"
#include "app/win/win_desktop.h"
#include "data/json.h"
#include "data/utf16.h"

namespace tarvelle::win_edge {

struct WebView::Impl {
  explicit Impl(WinDesktop& owner) : desktop(owner) {}
  WinDesktop& desktop;
  bool active = false;
  uint32_t generation = 0;
  std::filesystem::path ui;
  std::filesystem::path log;
  int next_script = 1;

  void write(Json entry) {
    if (log.empty()) return;
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << to_json_text(entry) << '\n';
  }

  std::deque<PageMessage> sent;  // posted by the page, not yet handed over

  void play_page(const std::string& url) {
    std::ifstream in(ui / "page.jsonl", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) sent.push_back(PageMessage{line, url, true, std::nullopt});
    }
    // Handed over from the message loop, as a web view delivers them.
    desktop.post([this] { hand_over(); });
  }

  void hand_over() {
    while (!sent.empty()) {
      PageMessage page = std::move(sent.front());
      sent.pop_front();
      if (DesktopEvents* events = desktop.events()) events->on_page_message(page);
    }
  }
};

WebView::WebView(WinDesktop& desktop) : impl_(std::make_unique<Impl>(desktop)) {}
WebView::~WebView() = default;

Result<void> WebView::start(const WebViewSpec& spec) {
  Impl& v = *impl_;
  v.active = true;
  v.generation = spec.generation;
  v.ui = utf8_to_wide(spec.ui_folder);
  std::error_code ec;
  std::filesystem::path data = utf8_to_wide(spec.user_data_folder);
  std::filesystem::create_directories(data, ec);
  v.log = data / "page-log.jsonl";
  v.write({{"kind", "start"}, {"generation", spec.generation}, {"ui", spec.ui_folder}});
  v.desktop.post([&desktop = v.desktop, generation = spec.generation] {
    if (DesktopEvents* events = desktop.events()) events->on_webview_started(generation, {});
  });
  return {};
}

void WebView::discard(uint32_t generation) { impl_->write({{"kind", "discard"}, {"generation", generation}}); }

void WebView::close() {
  if (impl_->active) impl_->write({{"kind", "close"}});
  impl_->active = false;
  impl_->sent.clear();  // a closed page's messages are gone
}

Result<void> WebView::add_startup_script(uint32_t generation, const std::string& script) {
  Impl& v = *impl_;
  if (!v.active) return fail_with(ErrorKind::Missing, "add the start-up script", "no web view");
  std::string id = "script-" + std::to_string(v.next_script++);
  v.write({{"kind", "script"}, {"id", id}, {"text", script}});
  v.desktop.post([&desktop = v.desktop, generation, id] {
    if (DesktopEvents* events = desktop.events()) events->on_startup_script_added(generation, true, id);
  });
  return {};
}

void WebView::remove_startup_script(const std::string& script_id) {
  impl_->write({{"kind", "unscript"}, {"id", script_id}});
}

Result<void> WebView::navigate(const std::string& url) {
  if (!impl_->active) return fail_with(ErrorKind::Missing, "reach the page", "no web view");
  impl_->write({{"kind", "navigate"}, {"url", url}});
  impl_->play_page(url);
  return {};
}

Result<void> WebView::reload() {
  if (!impl_->active) return fail_with(ErrorKind::Missing, "reach the page", "no web view");
  impl_->write({{"kind", "reload"}});
  return {};
}

Result<void> WebView::post_json(const std::string& json) {
  if (!impl_->active) return fail_with(ErrorKind::Missing, "reach the page", "no web view");
  impl_->write({{"kind", "post"}, {"json", json}});
  return {};
}

Result<void> WebView::drain(uint32_t) {
  impl_->hand_over();
  return {};
}

Result<void> WebView::execute_script(const std::string& script) {
  if (!impl_->active) return fail_with(ErrorKind::Missing, "reach the page", "no web view");
  impl_->write({{"kind", "eval"}, {"text", script}});
  return {};
}

Result<void> WebView::capture_png(const std::string&) {
  return fail_with("capture the page", "the scripted web view takes no pictures");
}
void WebView::set_background(uint32_t rgb) { impl_->write({{"kind", "background"}, {"rgb", rgb}}); }
void WebView::focus() {}
void WebView::fit() {}

}  // namespace tarvelle::win_edge
