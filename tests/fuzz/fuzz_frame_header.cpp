// The Discord reply header on any eight bytes: the fields are read little-endian, a payload
// over the limit is refused, and a frame we encode reads back as written.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "discord/ipc.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;
using fuzz::le32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 8) {
    std::array<char, 8> raw;
    std::memcpy(raw.data(), data, 8);
    auto header = tarvelle::parse_frame_header(raw);
    std::uint32_t length = le32(data + 4);
    if (length > tarvelle::DISCORD_REPLY_LIMIT) {
      check(!header && header.error().kind == tarvelle::ErrorKind::TooLarge);
    } else {
      check(header && header->opcode == le32(data) && header->length == length);
    }
  }
  // Our own frame of the input: opcode from the first byte, the rest as the payload.
  if (size >= 1 && size - 1 <= tarvelle::DISCORD_REPLY_LIMIT) {
    std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string frame = tarvelle::encode_frame(data[0], payload);
    check(frame.size() == 8 + payload.size() && std::string_view(frame).substr(8) == payload);
    std::array<char, 8> raw;
    std::memcpy(raw.data(), frame.data(), 8);
    auto header = tarvelle::parse_frame_header(raw);
    check(header && header->opcode == data[0] && header->length == payload.size());
  }
  return 0;
}
