// The window link's bytes, fed in pieces of any size: never crashes, hands out exactly the
// frames the bytes hold (encoded again, they are the bytes consumed), and any payload becomes
// a message or nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/linux/frame.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] % 16 + 1;  // the first byte chooses how the rest arrives
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  tarvelle::linux_edge::FrameDecoder decoder;
  std::string again;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece));
    while (auto payload = decoder.next()) {
      again += tarvelle::linux_edge::encode_frame(*payload);
      (void)tarvelle::linux_edge::decode_message(std::move(*payload));
    }
  }
  fuzz::check(std::string_view(again) == bytes.substr(0, again.size()));
  return 0;
}
