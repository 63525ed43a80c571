// Stand-in: replaced by the data store.
#include "data/settings.h"

#include "app/app_state.h"

namespace tarvelle {

std::optional<uint32_t> parse_color(std::string_view) { return std::nullopt; }
std::string_view pick_text(std::string_view lang, std::string_view es, std::string_view en) {
  return lang == "es" ? es : en;
}
std::string_view pick_text(const AppState& s, std::string_view es, std::string_view en) {
  return pick_text(s.lang, es, en);
}
std::optional<Json> load_app_settings(AppState&) { return std::nullopt; }
void load_current_profile(AppState&) {}
void load_theme(AppState&) {}
bool write_theme_file(const AppState&, std::string_view, bool, std::string_view, std::string_view, std::string_view) {
  return false;
}

}  // namespace tarvelle
