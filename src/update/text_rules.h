#pragma once
// Small text rules of the update subsystem, shared by its files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle::update_text {

// An optional single "+", then one or more ASCII digits, value at most max.
inline std::optional<uint32_t> parse_unsigned(std::string_view text, uint32_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace tarvelle::update_text
