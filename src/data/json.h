#pragma once
// The one wrapper over the JSON library: objects keep their members' order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvelle {

using Json = nlohmann::ordered_json;

// The text as one JSON object; a second attempt repairs unpaired surrogate escapes.
// None when the text is not exactly one JSON object.
std::optional<Json> parse_object(std::string_view text);

// The repaired copy parse_object tries when the first parse fails.
std::string repair_surrogate_escapes(std::string_view text);

// True when the whole text is one syntactically valid JSON value (white space around allowed);
// escapes are checked for form only, surrogate pairing is not.
bool is_valid_json_syntax(std::string_view text);

// Compact JSON text (no white space), members in their order.
std::string to_json_text(const Json& value);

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
