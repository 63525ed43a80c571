// Stand-in: replaced by the data store.
#include "data/json.h"

namespace tarvelle {

std::optional<Json> parse_object(std::string_view text) {
  try {
    Json v = Json::parse(text);
    if (v.is_object()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
std::string repair_surrogate_escapes(std::string_view text) { return std::string(text); }
bool is_valid_json_syntax(std::string_view text) { return Json::accept(text); }
std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
const Json* json_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}
std::string json_text(const Json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  return to_json_text(*v);
}
int64_t json_int(const Json* v) {
  if (v && v->is_number_integer()) return v->get<int64_t>();
  return 0;
}
std::optional<int64_t> parse_int64(std::string_view) { return std::nullopt; }

}  // namespace tarvelle
