/*
 * Builds and takes apart the link's frames. Bytes go in through feed in pieces of any size, and
 * next is called until it gives nothing; start_ marks how far the buffer has been handed out.
 */
#include "app/linux/frame.h"

namespace tarvelle::linux_edge {

std::string encode_frame(std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 4);
  auto n = static_cast<uint32_t>(payload.size());
  frame.push_back(static_cast<char>(n >> 24));
  frame.push_back(static_cast<char>(n >> 16));
  frame.push_back(static_cast<char>(n >> 8));
  frame.push_back(static_cast<char>(n));
  frame.append(payload);
  return frame;
}

void FrameDecoder::feed(std::string_view bytes) {
  if (failed_) return;
  // Used bytes are erased only once they fill half the buffer, so a long unread rest is not
  // shifted for every small frame.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<std::string> FrameDecoder::next() {
  if (failed_ || buffer_.size() - start_ < 4) return std::nullopt;
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(buffer_[start_ + i])); };
  // The bytes 00 00 01 02 give 258.
  uint32_t n = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  if (n > MAX_FRAME) {
    failed_ = true;
    return std::nullopt;
  }
  // An incomplete frame stays where it is, prefix included, until more bytes are fed.
  if (buffer_.size() - start_ - 4 < n) return std::nullopt;
  std::string payload = buffer_.substr(start_ + 4, n);
  start_ += 4 + n;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return payload;
}

std::optional<Json> decode_message(std::string&& payload) {
  // Without a NUL, cut is npos and the whole payload is parsed as JSON.
  size_t cut = payload.find('\0');
  auto object = parse_object(std::string_view(payload).substr(0, cut));
  if (!object || cut == std::string::npos) return object;
  payload.erase(0, cut + 1);
  (*object)["body"] = std::move(payload);
  return object;
}

}  // namespace tarvelle::linux_edge
