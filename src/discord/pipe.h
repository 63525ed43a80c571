#pragma once
// The endpoint edge: one open Discord IPC endpoint, bounded reads and writes on it, and where
// to look for one. Unix sockets on Linux (pipe_posix.cpp); named pipes on Windows.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/error.h"

namespace tarvelle {

using IoDeadline = std::chrono::steady_clock::time_point;

// Owns one open endpoint; closing (or destroying) it closes the handle.
class Pipe {
 public:
  using Native = std::intptr_t;

  Pipe() noexcept = default;
  explicit Pipe(Native handle) noexcept : handle_(handle) {}
  ~Pipe() { close(); }
  Pipe(Pipe&& other) noexcept : handle_(other.release()) {}
  Pipe& operator=(Pipe&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool is_open() const noexcept { return handle_ != INVALID; }
  Native native() const noexcept { return handle_; }
  Native release() noexcept {
    Native handle = handle_;
    handle_ = INVALID;
    return handle;
  }
  void close() noexcept;

  // Moves every byte, repeating short and interrupted transfers, until done or the deadline.
  // Fails with ErrorKind::TimedOut when the deadline passed first, ErrorKind::Closed at end of
  // data or when the peer went away, ErrorKind::Other for any other system error.
  [[nodiscard]] Result<void> write_all(std::span<const char> bytes, IoDeadline deadline);
  [[nodiscard]] Result<void> read_exact(std::span<char> bytes, IoDeadline deadline);

 private:
  static constexpr Native INVALID = -1;
  Native handle_ = INVALID;
};

// Opens the endpoint with number n (0 to 9): in each folder in order, "discord-ipc-<n>"; the
// first that connects to a peer of this user wins. None when no folder has one.
std::optional<Pipe> open_discord_endpoint(int n, const std::vector<std::filesystem::path>& folders);

// Where the Discord client puts its sockets: the runtime folder, then $TMPDIR, $TMP, $TEMP and
// /tmp, unset or empty ones and repeats left out. `env` looks up one variable (null: unset).
using EnvLookup = std::function<const char*(const char*)>;
std::vector<std::filesystem::path> discord_endpoint_folders(const EnvLookup& env);
std::vector<std::filesystem::path> discord_endpoint_folders();

// This process's id, as the activity command carries it.
std::uint64_t current_process_id();

}  // namespace tarvelle
