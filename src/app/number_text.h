#pragma once
// Decimal numbers in the host's own text files and options.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvelle {

// An unsigned 32-bit decimal with an optional leading "+"; none for anything else.
std::optional<uint32_t> parse_u32(std::string_view text);
// A signed 32-bit decimal with an optional leading "+" or "-"; none for anything else.
std::optional<int32_t> parse_i32(std::string_view text);

}  // namespace tarvelle
