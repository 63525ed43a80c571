#pragma once
// Text conversions at the edges (UTF-8 inside the program, UTF-16 at the system's calls) and
// the full Unicode lower-case mapping. Ill-formed input becomes U+FFFD, one per maximal
// ill-formed subpart, as the Unicode standard recommends.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelle {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code point at pos in UTF-8 text; pos moves past it (or past the ill-formed subpart).
char32_t next_utf8_code_point(std::string_view text, size_t& pos);

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// The same for the platform's wide characters (UTF-16 on Windows, UTF-32 elsewhere).
std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

// A path as text: its UTF-16 converted (U+FFFD for ill-formed parts) where paths are wide, its
// bytes unchanged elsewhere. Unlike path::string(), never throws.
std::string path_to_utf8(const std::filesystem::path& path);

// The full lower-case mapping without language rules (U+0130 becomes "i" and U+0307), final
// sigma included: a capital sigma after a cased letter and not before one becomes U+03C2.
std::string to_lower_full(std::string_view text);

}  // namespace tarvelle
