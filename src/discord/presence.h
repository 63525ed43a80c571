#pragma once
// Publishing the newest wanted Discord activity from one background worker.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvelle {

struct PresenceOptions {
  std::chrono::milliseconds backoff{30000};
  // Folders searched for the discord-ipc-N sockets; empty: the runtime folder, then $TMPDIR,
  // $TMP, $TEMP and /tmp.
  std::vector<std::filesystem::path> endpoint_folders;
  // False: record what is wanted but never start the worker (host tests).
  bool start_worker = true;
  // Bound on each frame written to or read from Discord; a time-out drops the connection.
  std::chrono::milliseconds io_timeout{10000};
};

struct PresenceState;

// The AppState member: shared with the worker, which is started by the first set_presence.
class Presence {
 public:
  explicit Presence(PresenceOptions options = {});
  ~Presence();
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // What the newest set_presence asked for (the stored id and activity) and how many calls came.
  std::string wanted_app_id() const;
  std::optional<std::string> wanted_activity() const;
  uint64_t calls() const;
  // How many passes the worker has finished (a back-off belongs to the pass it ends).
  uint64_t passes() const;

 private:
  friend void set_presence(Presence&, std::optional<std::string>, std::optional<std::string>);
  std::shared_ptr<PresenceState> state_;
  PresenceOptions options_;
  std::once_flag started_;
};

// Main thread only; never blocks beyond a brief lock. A missing id keeps the stored one;
// the activity (compact JSON text, or none to clear) always replaces the stored one.
void set_presence(Presence& presence, std::optional<std::string> app_id, std::optional<std::string> activity);

}  // namespace tarvelle
