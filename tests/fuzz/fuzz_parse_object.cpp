// parse_object on any bytes: never crashes or leaks, reads exactly what the library's own parser
// reads (of the text, else of its repaired copy), and what it returns can be read with the member
// rules and written back compactly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"

namespace {

std::optional<tarvelle::Json> library_parse(const std::string& text) {
  for (const std::string& attempt : {text, tarvelle::repair_surrogate_escapes(text)}) {
    tarvelle::Json value = tarvelle::Json::parse(attempt, nullptr, /*allow_exceptions=*/false);
    if (!value.is_discarded()) return value.is_object() ? std::optional<tarvelle::Json>(value) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto object = tarvelle::parse_object(text);
  // Within the nesting limit, valid syntax reads as the library reads it. (The library alone
  // takes a NUL byte for the end and skips a byte-order mark; the syntax check refuses both.)
  if (size <= 4096 && tarvelle::is_valid_json_syntax(text)) {
    auto reference = library_parse(std::string(text));
    // The nesting depth of the valid text, strings skipped.
    size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (in_string) {
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        deepest = std::max(deepest, ++depth);
      } else if (c == '}' || c == ']') {
        --depth;
      }
    }
    bool too_deep = deepest > tarvelle::MAX_JSON_DEPTH;
    if (!too_deep) {
      if (object.has_value() != reference.has_value()) std::abort();
      if (object && tarvelle::to_json_text(*object) != tarvelle::to_json_text(*reference)) std::abort();
    }
  }
  if (!object) return 0;
  if (!tarvelle::is_valid_json_syntax(text) || !object->is_object()) std::abort();
  std::string compact = tarvelle::to_json_text(*object);
  // The compact text reads back as the same object.
  auto again = tarvelle::parse_object(compact);
  if (!again || tarvelle::to_json_text(*again) != compact) std::abort();
  for (const auto& [name, value] : object->items()) {
    (void)tarvelle::json_text(&value);
    (void)tarvelle::json_int(&value);
    (void)tarvelle::json_member(*object, name);
  }
  return 0;
}
