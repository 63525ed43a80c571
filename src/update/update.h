#pragma once
// Finding a newer release and installing it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace tarvelle {

struct AppState;
class Clock;
class Desktop;

struct UpdateInfo {
  std::string version;
  std::string url;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const UpdateInfo&) const = default;
};

// Where a worker's outcome goes; called on the main thread through Desktop::post.
class UpdateEvents {
 public:
  virtual ~UpdateEvents() = default;
  virtual void on_update_found(UpdateInfo info) = 0;
  virtual void on_update_done(bool installer_started) = 0;
};

inline constexpr uint64_t HTTP_BODY_LIMIT = 209715200;

struct UrlParts {
  bool secure = false;
  std::string authority;
  std::string rest;  // from the first "/", "?" or "#" on; may be empty
};

std::optional<UrlParts> split_url(std::string_view text);
// scheme://authority, or the fixed unreachable origin https://invalid.
std::string url_origin(std::string_view text);
std::optional<std::vector<uint32_t>> parse_version(std::string_view text);
// <0, 0, >0 as a is older than, equal to, newer than b.
int compare_versions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// Host and port of an authority: "host" or "host:port" with a decimal 16-bit port.
struct HostPort {
  std::string host;
  uint16_t port = 0;
  bool operator==(const HostPort&) const = default;
};
// None when the port part is empty, not decimal or over 65535.
std::optional<HostPort> split_host_port(std::string_view authority, bool secure);
// 127.0.0.0/8 in dotted decimal, ::1 or localhost: the only hosts plain http may reach.
bool is_loopback_host(std::string_view host);

// The newer release a manifest announces, if it is one we may offer: the check's rules over
// the response body, with no I/O. origin is the download server's, current our own version.
std::optional<UpdateInfo> read_manifest(std::string_view body, std::string_view origin,
                                        std::string_view current_version);
// origin + "/tl/version.json?t=" + now.
std::string manifest_url(std::string_view origin, int64_t now_ms);
// The installer's address with "?v=" or "&v=" and the version; nothing is escaped.
std::string download_url(const UpdateInfo& info);
// "TarvelleSetup-" + version (the version has passed parse_version, so it is a safe name).
std::string installer_file_name(std::string_view version);
// The installer's argument vector, program path first.
std::vector<std::string> installer_arguments(const std::string& installer, const std::string& folder);

struct UpdateOptions {
  // Off: no check ever runs and nothing is installed, so neither the tray nor the page offers one.
  bool self_update = SelfUpdate;
  uint64_t body_limit = HTTP_BODY_LIMIT;
  std::filesystem::path temp_folder;  // empty: $TMPDIR, else /tmp
  std::chrono::seconds connect_timeout{60};  // resolve and connect
  std::chrono::seconds stall_timeout{30};    // send and receive without progress
  Clock* clock = nullptr;  // for the manifest's "?t="; read on the worker; nullptr: the system clock
  // Starts a worker; empty: a detached thread. Host tests record the start instead of
  // reaching for the network.
  std::function<void(std::move_only_function<void()>)> launch;
};

// The temporary folder the installer goes to.
std::filesystem::path update_temp_folder(const UpdateOptions& options);

// Main thread: start a detached worker (skipped while installing, or without self-update).
void start_update_check(AppState& state);
// Worker: fetch origin/tl/version.json and post on_update_found for a newer valid release.
void check_for_update(const std::string& origin, Desktop& desktop, UpdateEvents& events,
                      const UpdateOptions& options = {});
// Main thread: one install at a time, of pending_update.
void start_update_install(AppState& state);
// Worker: download, verify, write and start the installer; posts on_update_done.
void install_update(const UpdateInfo& info, const std::string& program_folder, Desktop& desktop,
                    UpdateEvents& events, const UpdateOptions& options = {});

}  // namespace tarvelle
