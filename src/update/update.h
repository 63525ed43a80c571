#pragma once
// Finding a newer release and installing it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelle {

struct AppState;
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

struct UpdateOptions {
  uint64_t body_limit = HTTP_BODY_LIMIT;
  std::filesystem::path temp_folder;  // empty: $TMPDIR, else /tmp
};

// Main thread: start a detached worker (skipped while installing).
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
