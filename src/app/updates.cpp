// The update workers as the main thread starts them: copies in, results posted back.
#include "app/updates.h"

#include <exception>

#include "update/update.h"

namespace tarvelle {

void start_update_check(AppState& state) {
  if (state.update_in_progress || !state.env.self_update) return;
  try {
    launch_update_worker(state.env.update, [origin = url_origin(state.options.api_base), &desktop = state.desktop,
                                            &events = state.update_events, options = state.env.update] {
      if (auto info = check_for_update(origin, options))
        desktop.post([&events, info = std::move(*info)]() mutable { events.on_update_found(std::move(info)); });
    });
  } catch (const std::exception&) {
    // No thread: this check is skipped; the next scheduled one tries again.
  }
}

void start_update_install(AppState& state) {
  if (!state.pending_update || !state.env.self_update) return;
  if (state.update_in_progress) return;
  state.update_in_progress = true;
  Desktop& desktop = state.desktop;
  UpdateEvents& events = state.update_events;
  try {
    launch_update_worker(state.env.update, [info = *state.pending_update, folder = program_folder(state), &desktop,
                                            &events, options = state.env.update] {
      bool started = install_update(info, folder, options);
      desktop.post([&events, started] { events.on_update_done(started); });
    });
  } catch (const std::exception&) {
    // Report the failure like any other, so the flag is cleared and the user may try again.
    desktop.post([&events] { events.on_update_done(false); });
  }
}

}  // namespace tarvelle
