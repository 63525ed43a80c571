#pragma once
// The web view inside the main window. One implementation hosts the system's web view
// (webview_win.cpp); the end-to-end tests link a scripted stand-in instead (tests/e2e_win).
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
  bool start(const WebViewSpec& spec, std::string& error);
  void discard(uint32_t generation);
  void close();
  bool add_startup_script(uint32_t generation, const std::string& script, std::string& error);
  void remove_startup_script(const std::string& script_id);
  bool navigate(const std::string& url);
  bool reload();
  bool post_json(const std::string& json);
  void drain(uint32_t timeout_ms);
  bool execute_script(const std::string& script);
  bool capture_png(const std::string& path);
  void set_background(uint32_t rgb);
  void focus();
  void fit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelle::win_edge
