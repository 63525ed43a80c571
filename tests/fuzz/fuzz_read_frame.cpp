// Discord replies as they arrive: the input is written to one end of a socket pair, which is
// then closed, and read_frame reads replies from the other end until one fails. Each outcome
// must match a plain reading of the same bytes, and nothing may wait, crash or over-allocate.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "discord/ipc.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;
using fuzz::le32;

// What reading the next reply at `at` must give: none for success (and `at` moves past it).
std::optional<tarvelle::ErrorKind> expected_outcome(const uint8_t* data, size_t size, size_t& at) {
  if (size - at < 8) return tarvelle::ErrorKind::Closed;  // end of data
  std::uint32_t opcode = le32(data + at);
  std::uint32_t length = le32(data + at + 4);
  if (length > tarvelle::DISCORD_REPLY_LIMIT) return tarvelle::ErrorKind::TooLarge;
  if (size - at - 8 < length) return tarvelle::ErrorKind::Closed;  // end of data
  at += 8 + length;
  if (opcode == tarvelle::DISCORD_OP_CLOSE) return tarvelle::ErrorKind::Refused;  // a close frame
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input must fit the socket's buffer so that it can be written before reading.
  if (size > 65536) return 0;
  int ends[2];
  // A failure here after many runs would mean descriptors leak.
  check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) == 0);
  int buffer = 1 << 20;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
    check(n > 0);
    sent += static_cast<size_t>(n);
  }
  ::close(ends[1]);

  tarvelle::Pipe pipe(ends[0]);
  size_t at = 0;
  for (;;) {
    auto want = expected_outcome(data, size, at);
    auto got = tarvelle::read_frame(pipe, std::chrono::milliseconds(5000));
    if (!want) {
      check(got.has_value());
      continue;
    }
    check(!got && got.error().kind == *want && got.error().operation == tarvelle::DISCORD_READ);
    break;
  }
  return 0;
}
