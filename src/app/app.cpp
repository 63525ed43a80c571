/*
 * Takes the program from its arguments to a shown or hidden window, then hands each desktop and
 * update event to a free function that works on the one AppState. Start-up keeps a fixed order:
 * options, data folder, instance claim, theme, window, tray and timers, then the profile and its
 * running timer. A start that finds the folder claimed ends before the window step. Once
 * window_destroyed is set, the handlers that test it drop their event.
 */
#include "app/app.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/app_settings.h"
#include "app/away.h"
#include "data/config.h"
#include "app/deadlines.h"
#include "app/running_timer.h"
#include "app/startup.h"
#include "app/startup_script.h"
#include "app/texts.h"
#include "app/tray.h"
#include "app/updates.h"
#include "app/webview_host.h"
#include "app/window.h"
#include "data/error.h"
#include "data/log_sink.h"
#include "data/settings.h"
#include "data/store.h"
#include "data/timer.h"

namespace tarvelle {

namespace {

constexpr int INSTANCE_SIGNAL_ATTEMPTS = 30;
constexpr int EXIT_INSTANCE_UNREACHABLE = 3;  // another program holds the data folder and does not answer
constexpr uint32_t HOURLY_MS = 3600000;
constexpr uint32_t FIRST_UPDATE_MS = 15000;
constexpr uint32_t FIRST_UPDATE_SHOT_MS = 3000;

}  // namespace

// state_ keeps references to the desktop, the clock and this App (as UpdateEvents), so the first
// two must outlive it.
App::App(Desktop& desktop, Clock& clock, HostEnvironment env, PresenceOptions presence)
    : state_(desktop, clock, *this, std::move(presence)) {
  state_.env = std::move(env);
  // Read from state_.env, because the parameter env has just been moved from.
  state_.lang = state_.env.system_lang;  // until app.json names one
}

StartupOutcome App::startup(const std::vector<std::string>& args) {
  AppState& s = state_;
  Desktop& desktop = s.desktop;

  // Folders and options.
  s.options.data_dir = s.env.roaming_base / "Tarvelle";
  s.options.webview_data_dir = s.env.local_base / "Tarvelle" / "webview";
  s.options.api_base = std::string(ApiBaseDefault);
  // The defaults above are in place first, so what the arguments leave alone keeps them. Paths
  // from here on use the parsed data_dir.
  parse_startup_options(args, s.options);
  {
    std::error_code ec;
    // Creating "profiles" also creates the data folder itself, before the log and the instance
    // claim need it.
    std::filesystem::create_directories(s.options.data_dir / "profiles", ec);  // later writes report their own failures
  }
  if (s.env.log_in_data_folder) set_log_folder(s.options.data_dir);

  // One instance per data folder.
  s.instance_name = instance_name_for(path_text(s.options.data_dir));
  if (desktop.instance_claim(s.instance_name, s.options.data_dir) == InstanceRole::Second) {
    // With 30 attempts and the default pause of 100 ms there are 29 pauses, so a start gives up
    // after about 2.9 s plus the calls themselves. Only the last failure is logged.
    for (int attempt = 0; attempt < INSTANCE_SIGNAL_ATTEMPTS; ++attempt) {
      auto signalled = desktop.instance_signal_show(s.instance_name, s.options.data_dir);
      if (signalled) return {false, 0};
      if (attempt + 1 < INSTANCE_SIGNAL_ATTEMPTS)
        std::this_thread::sleep_for(std::chrono::milliseconds(s.env.instance_retry_ms));
      else
        log_error(signalled.error());
    }
    // The folder is in use but its program does not answer: running beside it would mix two
    // programs' saves, so this start says so and ends.
    s.paths = StorePaths::under(s.options.data_dir);
    // app.json is applied before host_text is called, so that the message comes in the user's
    // language. Without a readable app.json it stays in the system's.
    if (auto app = read_object(s.paths.app_json)) apply_app_settings(*app, s.lang, s.keep_in_tray);
    const std::string folder = path_text(s.options.data_dir);
    const std::string text = host_text(s, Text::InstanceNotAnswering, {{"folder", folder}});
    log_error_text(text);
    desktop.message_box("Tarvelle", text);
    return {false, EXIT_INSTANCE_UNREACHABLE};
  }

  s.paths = StorePaths::under(s.options.data_dir);
  // Loaded before the window is created, since the spec takes its background from theme_colors.
  load_theme(s);

  // Size and placement.
  const WorkArea work = desktop.primary_work_area();
  const WindowSizes sizes = compute_window_sizes(work);
  s.min_track_size = sizes.min_track_size;
  std::optional<StoredPlacement> stored;
  // A missing or malformed window.txt leaves stored empty, and the placement then has only the
  // work area and default size to go by.
  if (auto text = read_text_file(s.paths.root / "window.txt")) stored = parse_window_placement(*text);
  WindowSpec spec;
  spec.title = "Tarvelle";
  spec.instance_name = s.instance_name;
  spec.rect = initial_window_rect(desktop, stored, work, sizes.default_size, s.restore_maximized);
  spec.min_size = s.min_track_size;
  spec.background = s.theme_colors.background;
  // A failure here ends the start with code 1 while no tray icon or timer has been set up yet.
  if (auto created = desktop.window_create(spec); !created) {
    log_error(created.error());
    desktop.message_box("Tarvelle", created.error().message);
    return {false, 1};
  }
  apply_title_bar_theme(s);
  refresh_icons(s);
  // Added before the profile steps because notices wait for the first add. Its menu is refreshed
  // when load_current_profile reads app.json.
  tray_add(s);

  desktop.timer_set(TIMER_HOURLY, HOURLY_MS);
  // The first update check is due after 15 s, or after 3 s in shot mode.
  desktop.timer_set(TIMER_FIRST_UPDATE, s.options.shot_mode() ? FIRST_UPDATE_SHOT_MS : FIRST_UPDATE_MS);

  load_current_profile(s);
  // The returned beat is held until the away state and the running timer are loaded; only then is
  // resume_stalled_run called with it.
  auto unstored_beat = recover_stale_timer(s);
  load_away(s, s.options.hidden);
  reload_running_timer(s);
  if (unstored_beat) resume_stalled_run(s, *unstored_beat);
  // The bound belongs to a run resumed at start-up. With no run left it is cleared, or it could
  // hold back the end of a later one.
  if (!s.running_timer) s.run_seen_until.reset();
  report_failed_update(s);  // in the language just loaded
  check_deadlines(s);

  if (s.options.hidden)
    trim_working_set(s);
  else
    show_window(s);
  return {true, 0};
}

void App::on_close_requested() { close_window(state_); }

void App::on_session_ending() { quit_app(state_); }

void App::on_window_moved_or_resized() { resize_webview(state_); }

void App::on_window_focused() { focus_webview(state_); }

void App::on_timer(int id) { window_timer(state_, id); }

void App::on_tray(TrayMouse what) {
  if (!state_.window_destroyed) tray_mouse(state_, what);
}

void App::on_tray_menu_command(int command) {
  if (!state_.window_destroyed) run_tray_command(state_, command);
}

// Without the check, a tray host restarting after quit_app would get the icon added again.
void App::on_tray_host_restarted() {
  if (!state_.window_destroyed) tray_add(state_);
}

// Asking for the window shows that someone is there, so the away code hears of it before the
// window appears.
void App::on_show_requested() {
  away_user_present(state_);
  show_window(state_);
}

// The generation is passed on so that the handler can tell this web view from an earlier one by
// webview_generation.
void App::on_webview_started(uint32_t generation, const Result<void>& started) {
  webview_started(state_, generation, started);
}

void App::on_webview_lost(uint32_t generation) { webview_lost(state_, generation); }

void App::on_startup_script_added(uint32_t generation, bool ok, const std::string& script_id) {
  startup_script_added(state_, generation, ok, script_id);
}

void App::on_page_message(const PageMessage& message) { receive_page_message(state_, message); }

// The result is ignored: a failed capture goes on to shot_captured just as a good one does.
void App::on_capture_finished(bool) {
  if (!state_.window_destroyed) shot_captured(state_);
}

void App::on_idle_time(std::optional<uint64_t> idle_ms) {
  if (!state_.window_destroyed) away_idle_time(state_, idle_ms);
}

void App::on_user_active() {
  if (!state_.window_destroyed) away_user_active(state_);
}

void App::on_session_locked(bool locked) {
  if (!state_.window_destroyed) away_session_locked(state_, locked);
}

void App::on_sleep(bool sleeping) {
  if (!state_.window_destroyed) away_sleep(state_, sleeping);
}

void App::on_away_support_changed() {
  if (!state_.window_destroyed) away_support_changed(state_);
}

void App::on_update_found(UpdateInfo info) {
  if (!state_.window_destroyed) update_found(state_, std::move(info));
}

void App::on_update_checked(Result<void> outcome) {
  if (!state_.window_destroyed) update_checked(state_, outcome);
}

void App::on_update_done(Result<void> installer_started) {
  if (!state_.window_destroyed) update_done(state_, installer_started);
}

}  // namespace tarvelle
