#pragma once
// Text is UTF-8 inside the program and UTF-16 at every Windows call. Both directions replace
// what is ill-formed by U+FFFD, so a conversion never fails and never throws.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelle {

// The code point of the UTF-8 text at pos, moving pos past it. An ill-formed sequence gives
// U+FFFD and consumes one byte. pos must be inside the text.
char32_t next_utf8_code_point(std::string_view text, size_t& pos);

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Ill-formed UTF-8 becomes U+FFFD (one per byte that starts no valid sequence).
std::u16string utf8_to_utf16(std::string_view text);

// The same for the platform's wide characters: UTF-16 on Windows (what its W calls take),
// UTF-32 elsewhere.
std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

}  // namespace tarvelle
