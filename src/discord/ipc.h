#pragma once
// The client side of the Discord IPC protocol: frames, the handshake and SET_ACTIVITY.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discord/pipe.h"

namespace tarvelle {

inline constexpr std::uint32_t DISCORD_OP_HANDSHAKE = 0;
inline constexpr std::uint32_t DISCORD_OP_FRAME = 1;
inline constexpr std::uint32_t DISCORD_OP_CLOSE = 2;
inline constexpr int DISCORD_ENDPOINT_COUNT = 10;
// The largest reply payload accepted; a longer one is refused before any payload byte is read.
inline constexpr std::uint32_t DISCORD_REPLY_LIMIT = 1048576;
// Each frame written or read must complete within this, so a Discord client that never
// answers cannot hold the worker.
inline constexpr std::chrono::milliseconds DISCORD_IO_TIMEOUT{10000};

// The steps a failure names (Error::operation). Connecting fails with ErrorKind::Invalid for an
// invalid application id and ErrorKind::Missing when none of the ten endpoints opened; writing
// with ErrorKind::TooLarge when our own payload does not fit the length field; reading with
// ErrorKind::TooLarge for a reply over the limit and ErrorKind::Refused for a close frame; both
// with the endpoint's TimedOut, Closed or Other.
inline constexpr std::string_view DISCORD_CONNECT = "connect to Discord";
inline constexpr std::string_view DISCORD_WRITE = "write to Discord";
inline constexpr std::string_view DISCORD_READ = "read from Discord";

// A Discord application id: 15 to 22 ASCII digits, so it goes into JSON as it stands.
bool is_valid_discord_app_id(std::string_view id);

struct FrameHeader {
  std::uint32_t opcode = 0;
  std::uint32_t length = 0;
};

// Pure frame rules, shared by the connection and by tests and fuzzers.
std::string encode_frame(std::uint32_t opcode, std::string_view payload);
// The reply header's fields; a length above DISCORD_REPLY_LIMIT is refused.
[[nodiscard]] Result<FrameHeader> parse_frame_header(std::span<const char, 8> bytes);
std::string handshake_payload(std::string_view application_id);
std::string activity_payload(std::uint64_t pid, const std::optional<std::string>& activity,
                             std::int64_t nonce);

// One open endpoint with the application id its handshake was made for.
struct DiscordConnection {
  Pipe pipe;
  std::string application_id;
  std::chrono::milliseconds timeout = DISCORD_IO_TIMEOUT;
};

// Tries the ten endpoints in order; the first that opens is used, and if its handshake fails
// no other is tried. An invalid id is refused before anything is opened.
[[nodiscard]] Result<DiscordConnection> connect_discord(
    std::string_view application_id, const std::vector<std::filesystem::path>& folders,
    std::chrono::milliseconds timeout = DISCORD_IO_TIMEOUT);

// One SET_ACTIVITY (none: "activity":null) and its reply. On failure the caller closes.
[[nodiscard]] Result<void> send_activity(DiscordConnection& connection,
                                         const std::optional<std::string>& activity);

[[nodiscard]] Result<void> write_frame(Pipe& pipe, std::uint32_t opcode, std::string_view payload,
                                       std::chrono::milliseconds timeout = DISCORD_IO_TIMEOUT);
// Reads and discards one reply; a close frame is failure, any other opcode success.
[[nodiscard]] Result<void> read_frame(Pipe& pipe,
                                      std::chrono::milliseconds timeout = DISCORD_IO_TIMEOUT);

// Wall-clock milliseconds since 1970 (0 before it): the nonce of a command.
std::int64_t discord_nonce();

}  // namespace tarvelle
