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

#include "data/error.h"

namespace tarvelle {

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
  // Every check ends here (after on_update_found when it found one): success, or why it failed.
  virtual void on_update_checked(Result<void> outcome) = 0;
  // The install ended: the installer started, or why not.
  virtual void on_update_done(Result<void> installer_started) = 0;
};

inline constexpr uint64_t HTTP_BODY_LIMIT = 209715200;

struct UrlParts {
  bool secure = false;
  std::string authority;
  std::string rest;  // from the first "/", "?" or "#" on; may be empty
};

std::optional<UrlParts> split_url(std::string_view text);
// The path of an address's rest (up to "?" or "#") with its dot segments removed as a browser
// removes them: "." and ".." segments, also written %2e, are resolved (RFC 3986 5.2.4 with the
// WHATWG reading of "%2e"). None when the path holds a backslash, which browsers read as "/".
std::optional<std::string> normalized_url_path(std::string_view rest);
// Control characters (U+0000-U+001F, U+007F): an address holding one is refused outright, as
// browsers drop tabs and line breaks and would read another address than the one checked.
bool has_control_character(std::string_view text);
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
// False while the update server is the build's placeholder: an address that is no http(s)
// address, or whose host is the reserved top-level name "invalid" (RFC 2606), never resolves.
bool update_server_set_up(std::string_view api_base);
// 127.0.0.0/8 in dotted decimal, ::1 or localhost: the only hosts plain http may reach.
bool is_loopback_host(std::string_view host);

// Redirects, followed as the Windows HTTP client's default policy does: at most
// MAX_REDIRECTS of them (301, 302, 303, 307, 308, each followed with a GET), never from https
// to http; and plain http, allowed only to this computer, only while every hop of the chain is.
inline constexpr int MAX_REDIRECTS = 10;
bool is_redirect_status(long status);
// A Location header resolved against the address it came from (RFC 3986 references:
// absolute, "//authority...", "/path", "?query", relative paths); the fragment is dropped.
// None when it is no http or https address.
std::optional<std::string> resolve_location(std::string_view from, std::string_view location);
// The addresses a request went through so far, the first one included.
class RedirectChain {
 public:
  explicit RedirectChain(std::string_view first);
  // Adds the next hop when the policy allows it; false (the chain unchanged) otherwise.
  bool follow(std::string_view next);
  const std::string& current() const { return current_; }
  int redirects() const { return redirects_; }

 private:
  std::string current_;
  bool plain_seen_ = false;
  bool all_loopback_ = true;
  int redirects_ = 0;
};

// The newer release a manifest announces, if it is one we may offer: the check's rules over
// the response body, with no I/O. origin is the download server's, current our own version.
std::optional<UpdateInfo> read_manifest(std::string_view body, std::string_view origin,
                                        std::string_view current_version);
// origin + "/tl/version.json?t=" + now.
std::string manifest_url(std::string_view origin, int64_t now_ms);
// The installer's address with "?v=" or "&v=" and the version; nothing is escaped.
std::string download_url(const UpdateInfo& info);
// "TarvelleSetup-" + version + the system's program suffix (".exe" on Windows); the version
// has passed parse_version, so it is a safe name.
std::string installer_file_name(std::string_view version);
// The installer's argument vector, program path first.
std::vector<std::string> installer_arguments(const std::string& installer, const std::string& folder);
// The same start as one Windows command line, exactly:
//   "INSTALLER" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR="FOLDER"
std::string installer_command_line(const std::string& installer, const std::string& folder);

struct UpdateOptions {
  uint64_t body_limit = HTTP_BODY_LIMIT;
  std::filesystem::path temp_folder;  // empty: $TMPDIR, else /tmp
  std::chrono::seconds connect_timeout{60};  // resolve and connect
  std::chrono::seconds stall_timeout{30};    // send and receive without progress
  // A download slower than this on average over the window is given up, and a whole check or
  // install after whole_update: each ends as a failure the user can try again.
  uint64_t min_bytes_per_second = 1024;
  std::chrono::milliseconds speed_window{60000};
  std::chrono::milliseconds whole_update{30 * 60 * 1000};
  // Wall-clock ms for the manifest's "?t="; called on the worker; empty: the system clock.
  std::function<int64_t()> now_ms;
  // Starts a worker; empty: a detached thread. Host tests record the start instead of
  // reaching for the network.
  std::function<void(std::move_only_function<void()>)> launch;
};

// The temporary folder the installer goes to.
std::filesystem::path update_temp_folder(const UpdateOptions& options);

// Starts work on a worker: options.launch, or a detached thread. Throws when no thread starts.
void launch_update_worker(const UpdateOptions& options, std::move_only_function<void()> work);
// Worker: fetch origin/tl/version.json; the newer valid release it announces, none, or why
// the check failed.
[[nodiscard]] Result<std::optional<UpdateInfo>> check_for_update(const std::string& origin,
                                                                 const UpdateOptions& options = {});
// Worker: download, verify, write and start the installer; success once the installer started.
[[nodiscard]] Result<void> install_update(const UpdateInfo& info, const std::string& program_folder,
                                          const UpdateOptions& options = {});

}  // namespace tarvelle
