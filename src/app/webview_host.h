#pragma once
// The web view's life cycle on the desktop, and the page's two channels.
#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "app/page_address.h"

namespace tarvelle {

std::string ui_folder(const AppState& state);

bool webview_is_current(const AppState& state, uint32_t generation);
// Asks the page for the saves it holds back ({"type":"flush"}) and takes in every message it
// has sent, before the window hides or the program quits.
void drain_page_messages(AppState& state);
void start_webview(AppState& state);
void close_webview(AppState& state);
void resize_webview(AppState& state);
void focus_webview(AppState& state);
void set_background(AppState& state, uint32_t rgb);

// The desktop finished a start: set up the view or report why it failed.
void webview_started(AppState& state, uint32_t generation, const Result<void>& started);
// The view's process went away by itself: back to inactive, window hidden, nothing lost;
// a shot run ends instead.
void webview_lost(AppState& state, uint32_t generation);

// The message box text for a failed start, naming this platform's web engine.
std::string webview_error_text(const AppState& state, const std::string& description);
void report_webview_error(AppState& state, uint32_t generation, const std::string& description);

void receive_page_message(AppState& state, const PageMessage& message);

}  // namespace tarvelle
