// The update workers as the main thread starts them: copies in, results posted back.
#include "app/updates.h"

#include <exception>
#include <system_error>

#include "app/app_settings.h"
#include "app/startup.h"
#include "app/texts.h"
#include "app/tray.h"
#include "data/file_io.h"
#include "data/store.h"
#include "data/utf16.h"
#include "update/update.h"

namespace tarvelle {

namespace {

// A few short lines are all the installer writes; anything larger is not read.
constexpr uintmax_t FAILED_UPDATE_MAX_BYTES = 4096;

}  // namespace

void report_failed_update(AppState& state) {
  if (state.env.program_file.empty() || state.options.shot_mode()) return;
  const auto path = path_from_text(program_folder(state)) / FAILED_UPDATE_MARKER;
  // A link or folder under that name was not written by the installer: never follow or remove it.
  auto kind = file_io::entry_kind(path);
  if (!kind || *kind != file_io::EntryKind::Regular) return;

  FailedUpdate failed;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size <= FAILED_UPDATE_MAX_BYTES) {
    if (auto bytes = file_io::read_regular_file(path)) failed = parse_failed_update(*bytes);
  }
  // One notice per failure: a marker that cannot be removed is logged, and the start goes on.
  if (auto removed = remove_stored_file(path); !removed) log_error(removed.error());
  log_error_text("the last update " + (failed.version ? "to " + *failed.version + " " : std::string()) +
                 "was not installed" +
                 (failed.exit_code ? " (installer exit code " + std::to_string(*failed.exit_code) + ")" : ""));

  const std::string text = failed.version
                               ? host_text(state, Text::UpdateVersionNotInstalled, {{"version", *failed.version}})
                               : std::string(host_text(state, Text::UpdateNotInstalled));
  show_balloon(state, host_text(state, Text::UpdateFailedTitle), text);
}

void start_update_check(AppState& state) {
  if (state.update_in_progress || !state.env.self_update) return;
  try {
    launch_update_worker(state.env.update, [origin = url_origin(state.options.api_base), &desktop = state.desktop,
                                            &events = state.update_events, options = state.env.update] {
      auto checked = check_for_update(origin, options);
      Result<void> outcome;
      if (!checked) outcome = std::unexpected(std::move(checked.error()));
      desktop.post([&events, checked = std::move(checked), outcome = std::move(outcome)]() mutable {
        if (checked && *checked) events.on_update_found(std::move(**checked));
        events.on_update_checked(std::move(outcome));
      });
    });
  } catch (const std::exception& e) {
    // No thread: this check is skipped; the next scheduled one tries again.
    log_error_text(std::string("cannot check for an update: ") + e.what());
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
      auto started = install_update(info, folder, options);
      desktop.post([&events, started = std::move(started)]() mutable { events.on_update_done(std::move(started)); });
    });
  } catch (const std::exception& e) {
    // Report the failure like any other, so the flag is cleared and the user may try again.
    desktop.post([&events, why = std::string(e.what())] {
      events.on_update_done(fail_with("install the update", "no worker could start: " + why));
    });
  }
}

}  // namespace tarvelle
