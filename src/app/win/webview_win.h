#pragma once
// The web view inside the main window. One implementation hosts the system's web view
// (webview_win.cpp); the Windows end-to-end tests link a scripted stand-in instead
// (tests/win/scripted_webview.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "app/desktop.h"

namespace tarvelle::win_edge {

class WinDesktop;

class WebView {
 public:
  explicit WebView(WinDesktop& desktop);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // The calls of Desktop's web view part, with the same contracts.
  [[nodiscard]] Result<void> start(const WebViewSpec& spec);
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelle::win_edge
