#pragma once
// Starting the update workers from the main thread.
#include "app/app_state.h"

namespace tarvelle {

// Starts a check on a worker, unless an update is being installed or self-update is off.
void start_update_check(AppState& state);
// One install at a time, of pending_update.
void start_update_install(AppState& state);

}  // namespace tarvelle
