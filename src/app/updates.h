#pragma once
// Starting the update workers from the main thread.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/failed_update.h"

namespace tarvelle {

// Starts a check on a worker, unless an update is being installed or self-update is off.
void start_update_check(AppState& state);
// One install at a time, of pending_update.
void start_update_install(AppState& state);

// At start-up, once the tray icon is there: a marker beside the program becomes one notice and
// is removed. Anything but a regular file under that name is left alone.
void report_failed_update(AppState& state);

}  // namespace tarvelle
