#pragma once
// The main window's operations: show, hide to the tray, quit, placement, shot mode.
#include "app/app_state.h"

namespace tarvelle {

void show_window(AppState& state);
void hide_to_tray(AppState& state);
void quit_app(AppState& state);
void save_window_placement(AppState& state);
void apply_title_bar_theme(AppState& state);
void trim_working_set(AppState& state);

// Closing the window: hide to the tray, or quit (tray off, shot mode, after the shot).
void close_window(AppState& state);
// The timers of the main window by id; unknown ids do nothing.
void window_timer(AppState& state, int id);

// Shot mode: run the eval script, then capture the page and quit.
void shot_eval_step(AppState& state);
void shot_step(AppState& state);
void shot_captured(AppState& state);

// Update worker results.
void update_found(AppState& state, UpdateInfo info);
// A check ended: logged when it failed.
void update_checked(AppState& state, const Result<void>& outcome);
// The install ended: the program quits for the installer, or the user is told why not.
void update_done(AppState& state, const Result<void>& installer_started);

}  // namespace tarvelle
