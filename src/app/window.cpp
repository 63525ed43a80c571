/*
 * Moves the main window between shown, hidden in the tray and destroyed, and handles its timers,
 * the screenshot run and the results of update work. Closing goes through close_window, which
 * picks hide_to_tray or quit_app; both handle waiting page messages and save the placement before
 * they close the web view, and show_window starts it again. Everything works on the shared
 * AppState, where window_destroyed turns later show, close, quit and timer calls into no-ops.
 */
#include "app/window.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/app_settings.h"
#include "app/away.h"
#include "app/deadlines.h"
#include "app/running_timer.h"
#include "app/startup.h"
#include "app/startup_script.h"
#include "app/texts.h"
#include "app/tray.h"
#include "app/updates.h"
#include "app/webview_host.h"
#include "data/settings.h"
#include "data/store.h"
#include "data/timer.h"
#include "update/update.h"

namespace tarvelle {

namespace {

constexpr uint32_t SHOT_AFTER_EVAL_MS = 1200;
constexpr uint32_t SHOT_WITHOUT_EVAL_MS = 1;

}  // namespace

void show_window(AppState& state) {
  if (state.window_destroyed) return;
  // restore_maximized is spent on the first show, so a later one does not maximize a window the
  // user has since made smaller.
  if (state.restore_maximized) {
    state.restore_maximized = false;
    state.desktop.window_show(ShowMode::Maximize);
  } else {
    state.desktop.window_show(state.desktop.window_minimized() ? ShowMode::Restore : ShowMode::Show);
  }
  state.desktop.window_to_front();
  if (!state.webview_active) start_webview(state);
}

void save_window_placement(AppState& state) {
  const bool zoomed = state.desktop.window_maximized();
  Rect rect;
  // A maximized state still waiting for its first show counts too, so quitting from the tray
  // before then does not lose it.
  bool maximized = state.restore_maximized;
  if (zoomed || state.desktop.window_minimized()) {
    // The normal rectangle is stored here, so that leaving the maximized state later has a size to
    // return to.
    rect = state.desktop.window_normal_rect().value_or(Rect{});
    if (zoomed) maximized = true;
  } else {
    rect = state.desktop.window_rect().value_or(Rect{});
  }
  if (auto written = write_text_file(state.paths.root / "window.txt", format_window_placement(rect, maximized)); !written)
    log_error(written.error());
}

void trim_working_set(AppState& state) { state.desktop.trim_memory(); }

void hide_to_tray(AppState& state) {
  drain_page_messages(state);
  save_window_placement(state);
  state.desktop.window_hide();
  close_webview(state);
  const auto tip = state.paths.root / "tip.txt";
  std::error_code ec;
  auto status = std::filesystem::symlink_status(tip, ec);
  // tip.txt marks that the balloon was shown; if it cannot be written, the next hide shows the
  // balloon again. symlink_status does not follow links, so a dangling link counts as the mark.
  if (ec || !std::filesystem::exists(status)) {
    if (auto written = write_text_file(tip, "1"); !written) log_error(written.error());
    show_balloon(state, host_text(state, Text::StillHereTitle), host_text(state, Text::StillHereBody));
  }
  trim_working_set(state);
}

void quit_app(AppState& state) {
  if (state.window_destroyed) return;
  // The page's last edits are stored before the run is stopped in the same document.
  drain_page_messages(state);
  if (state.window_destroyed) return;
  away_quit(state);
  if (!state.options.shot_mode() && state.running_timer) {
    end_running_timer(state, state.clock.now_ms());
  }
  save_window_placement(state);
  close_webview(state);
  tray_remove(state);
  // Set before window_destroy so that calls arriving during the destruction return at once instead
  // of quitting twice.
  state.window_destroyed = true;
  state.desktop.window_destroy();
}

void apply_title_bar_theme(AppState& state) {
  state.desktop.window_set_title_bar_theme(state.theme_colors.dark, state.theme_colors.background);
}

void close_window(AppState& state) {
  if (state.window_destroyed) return;
  if (!state.quit_requested && !state.options.shot_mode() && state.keep_in_tray)
    hide_to_tray(state);
  else
    quit_app(state);
}

void window_timer(AppState& state, int id) {
  if (state.window_destroyed) return;
  switch (id) {
    case TIMER_TICK:
      heartbeat_tick(state);
      away_tick(state);
      break;
    case TIMER_HOURLY:
      check_deadlines(state);
      // Counts 6, 12, 18 and so on start a check; the ticks between them only look at the
      // deadlines.
      if (++state.hourly_ticks % 6 == 0) start_update_check(state);
      break;
    case TIMER_FIRST_UPDATE:
      state.desktop.timer_kill(TIMER_FIRST_UPDATE);
      start_update_check(state);
      break;
    case TIMER_SHOT_EVAL:
      state.desktop.timer_kill(TIMER_SHOT_EVAL);
      shot_eval_step(state);
      break;
    case TIMER_SHOT:
      state.desktop.timer_kill(TIMER_SHOT);
      shot_step(state);
      break;
    default:
      break;
  }
}

void shot_eval_step(AppState& state) {
  const bool has_script = state.options.eval_script.has_value();
  if (state.webview_ready && has_script) {
    if (auto ran = state.desktop.webview_execute_script(*state.options.eval_script); !ran) log_error(ran.error());
  }
  // With a script the capture waits 1200 ms, which gives the page time to show its effects; the
  // wait is the same when the page was not ready and the script did not run.
  state.desktop.timer_set(TIMER_SHOT, has_script ? SHOT_AFTER_EVAL_MS : SHOT_WITHOUT_EVAL_MS);
}

void shot_step(AppState& state) {
  if (!state.webview_ready || !state.options.shot_path) {
    quit_app(state);
    return;
  }
  // On success nothing quits here: shot_captured does that once the capture is over. A failure
  // quits directly.
  if (auto capture = state.desktop.webview_capture_png(*state.options.shot_path); !capture) {
    log_error(capture.error());
    quit_app(state);
  }
}

void shot_captured(AppState& state) {
  // Whatever the capture's result: the next close quits.
  state.quit_requested = true;
  close_window(state);
}

void update_found(AppState& state, UpdateInfo info) {
  // The older update is kept to compare versions: finding the same version again refreshes the
  // menu and the page but shows no balloon.
  std::optional<UpdateInfo> previous = std::exchange(state.pending_update, std::move(info));
  const std::string version = state.pending_update->version;
  refresh_tray_menu(state);  // it offers the update
  post_to_ui(state, Json::object({{"type", "update"}, {"version", version}}));
  if ((!previous || previous->version != version) && !state.desktop.window_visible()) {
    show_balloon(state, "Tarvelle " + version,
                 host_text(state, Text::UpdateAvailable));
  }
}

void update_checked(AppState& state, const Result<void>& outcome) {
  const int64_t now = state.clock.now_ms();
  if (outcome) {
    state.update_check.last_ok = now;
  } else {
    log_error(outcome.error());
    state.update_check.last_failed = now;
    state.update_check.error = outcome.error().describe();
  }
  // Shown in About; a page that is not open takes it from its start-up script.
  Json message = update_check_json(state.update_check);
  message["type"] = "updateCheck";
  post_to_ui(state, message);
}

void update_done(AppState& state, const Result<void>& installer_started) {
  if (installer_started) {
    quit_app(state);  // the installer replaces the program; update_in_progress stays set
    return;
  }
  state.update_in_progress = false;
  log_error(installer_started.error());
  // The balloon is the fallback for when the page did not get the message, and it carries the
  // reason, which the page message does not.
  if (!post_to_ui(state, Json::object({{"type", "updateFailed"}}))) {
    show_balloon(state, "Tarvelle",
                 host_text(state, Text::UpdateCouldNot, {{"reason", installer_started.error().message}}));
  }
}

}  // namespace tarvelle
