// Stand-in: replaced by the host core.
#include "app/app.h"

namespace tarvelle {

App::App(Desktop& desktop, Clock& clock, HostEnvironment env, PresenceOptions presence)
    : state_(desktop, clock, *this, std::move(presence)) {
  state_.env = std::move(env);
}
StartupOutcome App::startup(const std::vector<std::string>&) { return {false, 0}; }
void App::on_close_requested() {}
void App::on_session_ending() {}
void App::on_window_moved_or_resized() {}
void App::on_window_focused() {}
void App::on_timer(int) {}
void App::on_tray(TrayMouse) {}
void App::on_tray_menu_command(int) {}
void App::on_tray_host_restarted() {}
void App::on_show_requested() {}
void App::on_webview_started(uint32_t, bool, const std::string&) {}
void App::on_webview_lost(uint32_t) {}
void App::on_startup_script_added(uint32_t, bool, const std::string&) {}
void App::on_page_message(const PageMessage&) {}
void App::on_capture_finished(bool) {}
void App::on_update_found(UpdateInfo) {}
void App::on_update_done(bool) {}

}  // namespace tarvelle
