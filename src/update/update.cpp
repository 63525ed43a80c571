#include "update/update.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "data/config.h"
#include "data/error.h"
#include "update/http.h"
#include "update/installer.h"
#include "update/sha256.h"

namespace tarvelle {
namespace {

// Taken once at the start of a check or an install: its deadline covers every request of it.
HttpOptions http_options(const UpdateOptions& options) {
  HttpOptions http;
  http.body_limit = options.body_limit;
  http.connect_timeout = options.connect_timeout;
  http.stall_timeout = options.stall_timeout;
  http.min_bytes_per_second = options.min_bytes_per_second;
  http.speed_window = options.speed_window;
  http.deadline = std::chrono::steady_clock::now() + options.whole_update;
  return http;
}

Result<void> run_install(const UpdateInfo& info, const std::string& folder, const UpdateOptions& options) {
  // The version names the file; only a version text the check accepted may do that.
  if (!parse_version(info.version))
    return fail_with(ErrorKind::Invalid, "install the update", "the version \"" + info.version + "\" is not valid");
  auto body = http_get(download_url(info), http_options(options));
  if (!body) return std::unexpected(body.error());
  if (sha256_hex(*body) != info.sha256)
    return fail_with(ErrorKind::Refused, "install the update",
                     "the downloaded installer is not the one announced (its SHA-256 digest differs)");
  auto temp = update_temp_folder(options);
  if (temp.empty()) return fail_with(ErrorKind::Missing, "install the update", "the system has no temporary folder");
  auto installer = temp / installer_file_name(info.version);
  if (auto written = write_installer(installer, *body); !written) return written;
  std::string().swap(*body);  // the installer may need the memory more than we do
  const std::string installer_text = path_text(installer);
  const InstallerCommand command{installer_arguments(installer_text, folder),
                                 installer_command_line(installer_text, folder)};
  return start_installer(installer, command, temp);
}

}  // namespace

std::string manifest_url(std::string_view origin, int64_t now_ms) {
  return std::string(origin) + "/tl/version.json?t=" + std::to_string(now_ms);
}

std::string download_url(const UpdateInfo& info) {
  return info.url + (info.url.find('?') == std::string::npos ? "?" : "&") + "v=" + info.version;
}

std::string installer_file_name(std::string_view version) {
  return "TarvelleSetup-" + std::string(version) + std::string(INSTALLER_SUFFIX);
}

std::vector<std::string> installer_arguments(const std::string& installer, const std::string& folder) {
  // What the installer's own parser makes of
  //   "INSTALLER" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR="FOLDER":
  // the quotes only group, so the folder arrives whole inside one /DIR= argument.
  return {installer,           "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
          "/CLOSEAPPLICATIONS", "/RUN=1",      "/DIR=" + folder};
}

std::string installer_command_line(const std::string& installer, const std::string& folder) {
  // Quoted as the installer reads it, not as the C runtime would: nothing inside is escaped.
  return "\"" + installer + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR=\"" + folder +
         "\"";
}

std::filesystem::path update_temp_folder(const UpdateOptions& options) {
  if (!options.temp_folder.empty()) return options.temp_folder;
  return system_temp_folder();
}

void launch_update_worker(const UpdateOptions& options, std::move_only_function<void()> work) {
  if (options.launch) {
    options.launch(std::move(work));
    return;
  }
  std::thread(std::move(work)).detach();
}

namespace {

int64_t system_now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

}  // namespace

Result<std::optional<UpdateInfo>> check_for_update(const std::string& origin, const UpdateOptions& options) {
  try {
    const int64_t now = options.now_ms ? options.now_ms() : system_now_ms();
    auto body = http_get(manifest_url(origin, now), http_options(options));
    if (!body) return std::unexpected(body.error());
    return read_manifest(*body, origin, AppVersion);
  } catch (const std::exception& e) {
    // Out of memory on the way: a failed check like any other.
    return fail_with("check for an update", e.what());
  }
}

Result<void> install_update(const UpdateInfo& info, const std::string& program_folder, const UpdateOptions& options) {
  try {
    return run_install(info, program_folder, options);
  } catch (const std::exception& e) {
    return fail_with("install the update", e.what());
  }
}

}  // namespace tarvelle
