/*
 * Owns the application state and receives what the desktop and the update workers report. The
 * caller constructs App, runs startup, and enters the main loop only when the outcome asks for it;
 * later events then act on the same AppState that startup filled.
 */
#pragma once
// The host: start-up, and every event the desktop reports.
#include <string>
#include <vector>

#include "app/app_state.h"

namespace tarvelle {

// Without a loop, exit_code is 0 when the running instance was signalled, 1 when the window could
// not be created and 3 when the other instance did not answer.
struct StartupOutcome {
  bool run_loop = false;  // true: enter the main loop; false: end with exit_code
  int exit_code = 0;
};

class App final : public DesktopEvents, public UpdateEvents {
 public:
  App(Desktop& desktop, Clock& clock, HostEnvironment env, PresenceOptions presence = {});

  // The start-up sequence over the arguments after the program name.
  StartupOutcome startup(const std::vector<std::string>& args);

  AppState& state() { return state_; }

  // DesktopEvents
  void on_close_requested() override;
  void on_session_ending() override;
  void on_window_moved_or_resized() override;
  void on_window_focused() override;
  void on_timer(int id) override;
  void on_tray(TrayMouse what) override;
  void on_tray_menu_command(int command) override;
  void on_tray_host_restarted() override;
  void on_show_requested() override;
  void on_webview_started(uint32_t generation, const Result<void>& started) override;
  void on_webview_lost(uint32_t generation) override;
  void on_startup_script_added(uint32_t generation, bool ok, const std::string& script_id) override;
  void on_page_message(const PageMessage& message) override;
  void on_capture_finished(bool ok) override;
  void on_idle_time(std::optional<uint64_t> idle_ms) override;
  void on_user_active() override;
  void on_session_locked(bool locked) override;
  void on_sleep(bool sleeping) override;
  void on_away_support_changed() override;

  // UpdateEvents
  void on_update_found(UpdateInfo info) override;
  void on_update_checked(Result<void> outcome) override;
  void on_update_done(Result<void> installer_started) override;

 private:
  // Its update_events refers back to this App, so the object must stay at one address.
  AppState state_;
};

}  // namespace tarvelle
