#pragma once
// The one wrapper over the JSON library: objects keep their members' order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvelle {

using Json = nlohmann::ordered_json;

// parse_object refuses deeper nesting: printing, copying and comparing a value recurse per level.
// The page is handed no deeper document either: the host could not read back what it saves, and
// the page's own JSON.stringify gives out far deeper (measured: about 45,000 nested arrays in
// WebKitGTK 2.50, over 50,000 in Chromium), so this leaves it a wide margin.
inline constexpr size_t MAX_JSON_DEPTH = 512;

// The text as one JSON object; a second attempt repairs unpaired surrogate escapes.
// None when the text is not exactly one JSON object.
std::optional<Json> parse_object(std::string_view text);

// The repaired copy parse_object tries when the first parse fails.
std::string repair_surrogate_escapes(std::string_view text);

// True when the whole text is one syntactically valid JSON value (white space around allowed),
// nested at most max_depth deep; escapes are checked for form only, surrogate pairing is not.
bool is_valid_json_syntax(std::string_view text, size_t max_depth = SIZE_MAX);

// Compact JSON text (no white space), members in their order. Never throws: invalid UTF-8
// inside a string is written as U+FFFD, a number beyond the double range as null (as the page's
// own JSON.stringify does); "" only when memory runs out.
std::string to_json_text(const Json& value);

// Well-formed UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool is_well_formed_utf8(std::string_view bytes);
// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8_code_point(std::string& out, char32_t cp);

// The member of an object, or nullptr when absent or when value is not an object.
const Json* json_member(const Json& object, std::string_view name);

// A string's content; "" for null or absent (nullptr); compact JSON text of anything else.
std::string json_text(const Json* value);
inline std::string json_text(const Json& object, std::string_view name) {
  return json_text(json_member(object, name));
}

// An integer from a number (truncated, saturated) or a decimal string; 0 otherwise.
int64_t json_int(const Json* value);
inline int64_t json_int(const Json& object, std::string_view name) {
  return json_int(json_member(object, name));
}

// The string rule of json_int: trimmed, optional sign, digits fitting 64 bits; none otherwise.
std::optional<int64_t> parse_int64(std::string_view text);

}  // namespace tarvelle
