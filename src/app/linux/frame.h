#pragma once
// The frames of the link between tarvelle and tarvelle-window, as bytes: pure rules, no I/O.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"

namespace tarvelle::linux_edge {

// A frame is a 4-byte big-endian length and that many bytes: a JSON object, optionally
// followed by a NUL byte and a body of any bytes (JSON text never holds a raw NUL). The
// receiver finds the body as the string member "body" of the message.
inline constexpr uint32_t MAX_FRAME = 512u * 1024u * 1024u;

std::string encode_frame(std::string_view payload);

// Collects bytes and hands out whole frames; a frame announcing more than MAX_FRAME
// poisons the decoder (the peer is broken and the link is dropped).
class FrameDecoder {
 public:
  void feed(std::string_view bytes);
  std::optional<std::string> next();
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

// One frame's payload as a message; its body, if any, becomes the member "body".
std::optional<Json> decode_message(std::string&& payload);

}  // namespace tarvelle::linux_edge
