#include "update/update.h"

#include <exception>
#include <thread>
#include <utility>

#include "app/app_state.h"
#include "app/clock.h"
#include "app/config.h"
#include "update/http.h"
#include "update/installer.h"
#include "update/sha256.h"

namespace tarvelle {
namespace {

HttpOptions http_options(const UpdateOptions& options) {
  HttpOptions http;
  http.body_limit = options.body_limit;
  http.connect_timeout = options.connect_timeout;
  http.stall_timeout = options.stall_timeout;
  return http;
}

bool run_install(const UpdateInfo& info, const std::string& folder, const UpdateOptions& options) {
  // The version names the file; only a version text the check accepted may do that.
  if (!parse_version(info.version)) return false;
  auto body = http_get(download_url(info), http_options(options));
  if (!body) return false;
  if (sha256_hex(*body) != info.sha256) return false;
  auto temp = update_temp_folder(options);
  if (temp.empty()) return false;
  auto installer = temp / installer_file_name(info.version);
  if (!write_installer(installer, *body)) return false;
  std::string().swap(*body);  // the installer may need the memory more than we do
  return start_installer(installer, installer_arguments(installer.string(), folder), temp).has_value();
}

}  // namespace

std::string manifest_url(std::string_view origin, int64_t now_ms) {
  return std::string(origin) + "/tl/version.json?t=" + std::to_string(now_ms);
}

std::string download_url(const UpdateInfo& info) {
  return info.url + (info.url.find('?') == std::string::npos ? "?" : "&") + "v=" + info.version;
}

std::string installer_file_name(std::string_view version) { return "TarvelleSetup-" + std::string(version); }

std::vector<std::string> installer_arguments(const std::string& installer, const std::string& folder) {
  // What the installer's own parser makes of
  //   "INSTALLER" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR="FOLDER":
  // the quotes only group, so the folder arrives whole inside one /DIR= argument.
  return {installer,           "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
          "/CLOSEAPPLICATIONS", "/RUN=1",      "/DIR=" + folder};
}

std::filesystem::path update_temp_folder(const UpdateOptions& options) {
  if (!options.temp_folder.empty()) return options.temp_folder;
  return system_temp_folder();
}

namespace {

void launch_worker(const UpdateOptions& options, std::move_only_function<void()> work) {
  if (options.launch) {
    options.launch(std::move(work));
    return;
  }
  std::thread(std::move(work)).detach();
}

}  // namespace

void start_update_check(AppState& state) {
  if (state.update_in_progress || !state.env.update.self_update) return;
  try {
    launch_worker(state.env.update, [origin = url_origin(state.options.api_base), &desktop = state.desktop,
                                     &events = state.update_events, options = state.env.update] {
      check_for_update(origin, desktop, events, options);
    });
  } catch (const std::exception&) {
    // No thread: this check is skipped; the next scheduled one tries again.
  }
}

void check_for_update(const std::string& origin, Desktop& desktop, UpdateEvents& events,
                      const UpdateOptions& options) {
  try {
    Clock& clock = options.clock ? *options.clock : system_clock();
    auto body = http_get(manifest_url(origin, clock.now_ms()), http_options(options));
    if (!body) return;
    auto info = read_manifest(*body, origin, AppVersion);
    if (!info) return;
    desktop.post([&events, info = std::move(*info)]() mutable { events.on_update_found(std::move(info)); });
  } catch (const std::exception&) {
    // Out of memory on the way: the check ends silently like any other failed check.
  }
}

void start_update_install(AppState& state) {
  if (!state.pending_update || !state.env.update.self_update) return;
  if (state.update_in_progress) return;
  state.update_in_progress = true;
  Desktop& desktop = state.desktop;
  UpdateEvents& events = state.update_events;
  try {
    launch_worker(state.env.update, [info = *state.pending_update, folder = program_folder(state), &desktop,
                                     &events, options = state.env.update] {
      install_update(info, folder, desktop, events, options);
    });
  } catch (const std::exception&) {
    // Report the failure like any other, so the flag is cleared and the user may try again.
    desktop.post([&events] { events.on_update_done(false); });
  }
}

void install_update(const UpdateInfo& info, const std::string& program_folder, Desktop& desktop,
                    UpdateEvents& events, const UpdateOptions& options) {
  bool started = false;
  try {
    started = run_install(info, program_folder, options);
  } catch (const std::exception&) {
    started = false;
  }
  desktop.post([&events, started] { events.on_update_done(started); });
}

}  // namespace tarvelle
