// The update workers as the main thread starts them: copies in, results posted back.
#include "app/updates.h"

#include <exception>
#include <system_error>

#include "app/app_settings.h"
#include "app/startup.h"
#include "app/tray.h"
#include "data/file_io.h"
#include "data/store.h"
#include "data/utf16.h"
#include "update/update.h"

namespace tarvelle {

namespace {

// A few short lines are all the installer writes; anything larger is not read.
constexpr uintmax_t FAILED_UPDATE_MAX_BYTES = 4096;
constexpr size_t SHOWN_VERSION_MAX = 24;

// The marker's text as UTF-8: UTF-16LE after its byte-order mark, else UTF-8 (mark optional).
std::optional<std::string> marker_text(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) {
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return utf16_to_utf8(units);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Letters, digits, ".", "-" and "+": a version, never a sentence smuggled into the notice.
bool is_plain_version(std::string_view text) {
  if (text.empty() || text.size() > SHOWN_VERSION_MAX) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
              c == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

FailedUpdate parse_failed_update(std::string_view bytes) {
  FailedUpdate out;
  auto text = marker_text(bytes);
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    if (key == "version" && is_plain_version(value))
      out.version = std::string(value);
    else if (key == "exit")
      out.exit_code = parse_u32(value);
  }
  return out;
}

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

  const std::string stays(pick_text(state, "Sigue la versión instalada. Inténtalo más tarde.",
                                    "The installed version stays. Try again later."));
  std::string text = stays;
  if (failed.version)
    text = std::string(pick_text(state, "No se instaló la versión ", "Version ")) + *failed.version +
           std::string(pick_text(state, ". ", " was not installed. ")) + stays;
  show_balloon(state, pick_text(state, "No se pudo actualizar Tarvelle", "Tarvelle could not be updated"), text);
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
