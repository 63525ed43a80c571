// parse_object on any bytes: never crashes, leaks or misbehaves, and everything it returns can
// be read with the member rules and written back compactly.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto object = tarvelle::parse_object(text);
  if (!object) return 0;
  // An accepted text is always valid syntax, and what comes back is an object.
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
