/*
 * Builds and exchanges length-prefixed frames with a local Discord client over a Pipe.
 * connect_discord checks the id, opens an endpoint and completes the handshake; the connection it
 * returns is what send_activity needs. Both work in strict turns, one write_frame followed by one
 * read_frame, so a reply left unread would be taken for the answer to the next command. Failures
 * travel back as Error values whose operation names the step that broke.
 */
#include "discord/ipc.h"

#include <limits>

namespace tarvelle {
namespace {

// Lowest byte first, whatever the host's byte order: 258 is appended as 02 01 00 00.
void put_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32_le(std::span<const char, 4> bytes) {
  std::uint32_t value = 0;
  // Starts from the highest byte: 02 01 00 00 gives 0, 0, 1, then 1 * 256 + 2 = 258. The unsigned
  // cast keeps a byte of 0x80 or more from being sign-extended over the higher bits where char is
  // signed.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The endpoint's failure, named as the protocol step it broke.
std::unexpected<Error> step_failure(Error error, std::string_view step) {
  // Only the operation is replaced; the kind and system code stay for the caller to act on.
  error.operation = std::string(step);
  return std::unexpected(std::move(error));
}

IoDeadline deadline_after(std::chrono::milliseconds timeout) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  return std::chrono::steady_clock::now() + timeout;
}

}  // namespace

bool is_valid_discord_app_id(std::string_view id) {
  if (id.size() < 15 || id.size() > 22) return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string encode_frame(std::uint32_t opcode, std::string_view payload) {
  std::string frame;
  frame.reserve(8 + payload.size());
  put_u32_le(frame, opcode);
  // The length counts payload bytes without the 8 of the header: "{}" is sent with length 2 in a
  // 10-byte frame. The cast relies on write_frame having checked the size.
  put_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

Result<FrameHeader> parse_frame_header(std::span<const char, 8> bytes) {
  FrameHeader header{get_u32_le(bytes.first<4>()), get_u32_le(bytes.last<4>())};
  if (header.length > DISCORD_REPLY_LIMIT)
    return fail_with(ErrorKind::TooLarge, std::string(DISCORD_READ),
                     "a reply of " + std::to_string(header.length) + " bytes is over the limit");
  return header;
}

std::string handshake_payload(std::string_view application_id) {
  std::string payload = R"({"v":1,"client_id":")";
  // Inserted without JSON escaping, which holds only for an id that passed
  // is_valid_discord_app_id.
  payload.append(application_id);
  payload.append(R"("})");
  return payload;
}

std::string activity_payload(std::uint64_t pid, const std::optional<std::string>& activity,
                             std::int64_t nonce) {
  std::string payload = R"({"cmd":"SET_ACTIVITY","args":{"pid":)";
  payload.append(std::to_string(pid));
  payload.append(R"(,"activity":)");
  // The activity is finished compact JSON from the interface bridge: passed on byte for byte.
  payload.append(activity ? std::string_view(*activity) : std::string_view("null"));
  payload.append(R"(},"nonce":")");
  // The nonce is written between quotes, so it travels as a JSON string, not a number.
  payload.append(std::to_string(nonce));
  payload.append(R"("})");
  return payload;
}

std::int64_t discord_nonce() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

Result<void> write_frame(Pipe& pipe, std::uint32_t opcode, std::string_view payload,
                         std::chrono::milliseconds timeout) {
  // A longer payload would wrap the length field and desynchronise the stream.
  if (payload.size() > std::numeric_limits<std::uint32_t>::max())
    return fail_with(ErrorKind::TooLarge, std::string(DISCORD_WRITE), "the message does not fit a frame");
  std::string frame = encode_frame(opcode, payload);
  auto written = pipe.write_all(frame, deadline_after(timeout));
  if (!written) return step_failure(written.error(), DISCORD_WRITE);
  return {};
}

Result<void> read_frame(Pipe& pipe, std::chrono::milliseconds timeout) {
  // One deadline covers header and payload together: if the header takes 9 of 10 seconds, the
  // payload has one left.
  IoDeadline deadline = deadline_after(timeout);
  std::array<char, 8> raw{};
  if (auto got = pipe.read_exact(raw, deadline); !got) return step_failure(got.error(), DISCORD_READ);
  // Checked before the payload buffer is allocated, so the peer's length field can ask for at most
  // DISCORD_REPLY_LIMIT bytes.
  auto header = parse_frame_header(raw);
  if (!header) return std::unexpected(header.error());
  // The reply's JSON is never looked at; it is read only to keep the stream in step.
  std::string payload(header->length, '\0');
  if (auto got = pipe.read_exact(payload, deadline); !got) return step_failure(got.error(), DISCORD_READ);
  if (header->opcode == DISCORD_OP_CLOSE)
    return fail_with(ErrorKind::Refused, std::string(DISCORD_READ), "Discord closed the connection");
  return {};
}

Result<DiscordConnection> connect_discord(std::string_view application_id,
                                          const std::vector<std::filesystem::path>& folders,
                                          std::chrono::milliseconds timeout) {
  if (!is_valid_discord_app_id(application_id))
    return fail_with(ErrorKind::Invalid, std::string(DISCORD_CONNECT), "not a Discord application id");
  for (int n = 0; n < DISCORD_ENDPOINT_COUNT; ++n) {
    std::optional<Pipe> pipe = open_discord_endpoint(n, folders);
    // An endpoint that does not open is skipped, so gaps in the numbering do no harm.
    if (!pipe) continue;
    // The first endpoint that opens decides: a refused handshake is not retried elsewhere.
    if (auto sent = write_frame(*pipe, DISCORD_OP_HANDSHAKE, handshake_payload(application_id), timeout);
        !sent) {
      return std::unexpected(sent.error());
    }
    // The handshake's write and read each get the full timeout, so together they may take twice as
    // long. An early return destroys the pipe, which closes it.
    if (auto reply = read_frame(*pipe, timeout); !reply) return std::unexpected(reply.error());
    return DiscordConnection{std::move(*pipe), std::string(application_id), timeout};
  }
  return fail_with(ErrorKind::Missing, std::string(DISCORD_CONNECT), "no Discord client is listening");
}

Result<void> send_activity(DiscordConnection& connection, const std::optional<std::string>& activity) {
  std::string payload = activity_payload(current_process_id(), activity, discord_nonce());
  // A failed write returns without waiting for a reply, as the frame may have been sent only in
  // part.
  if (auto sent = write_frame(connection.pipe, DISCORD_OP_FRAME, payload, connection.timeout); !sent) {
    return sent;
  }
  return read_frame(connection.pipe, connection.timeout);
}

}  // namespace tarvelle
