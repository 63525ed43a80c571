#pragma once
// Starting the update workers from the main thread.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace tarvelle {

// Starts a check on a worker, unless an update is being installed or self-update is off.
void start_update_check(AppState& state);
// One install at a time, of pending_update.
void start_update_install(AppState& state);

// The installer leaves this file beside the program when a silent update fails, before it
// starts the old program again: "version=<v>" and "exit=<code>" lines, UTF-16LE or UTF-8.
inline constexpr std::string_view FAILED_UPDATE_MARKER = "update-failed.txt";
struct FailedUpdate {
  std::optional<std::string> version;  // only a plain version text, fit to show
  std::optional<uint32_t> exit_code;
};
// Whatever the bytes are: what cannot be read is simply not known.
FailedUpdate parse_failed_update(std::string_view bytes);
// At start-up, once the tray icon is there: a marker beside the program becomes one notice and
// is removed. Anything but a regular file under that name is left alone.
void report_failed_update(AppState& state);

}  // namespace tarvelle
