// The host's settings in AppState, read from app.json and theme.txt.
#include "app/app_settings.h"

#include "app/tray.h"
#include "data/store.h"

namespace tarvelle {

std::optional<Json> load_app_settings(AppState& state) {
  auto doc = read_stored_object(state.paths.app_json);
  // Returning here leaves the language, tray and away settings as they were.
  if (!doc) return std::nullopt;
  apply_app_settings(*doc, state.lang, state.keep_in_tray);
  state.away.settings = parse_away_settings(*doc);
  refresh_tray_menu(state);  // its texts follow the language
  return doc;
}

void load_current_profile(AppState& state) {
  auto doc = load_app_settings(state);
  // Unlike those settings, the profile is cleared when app.json cannot be read, so no earlier
  // value lingers.
  state.current_profile = doc ? current_profile_in(*doc) : std::nullopt;
}

void load_theme(AppState& state) {
  auto text = read_text_file(state.paths.theme);
  if (!text) return;
  // A malformed file keeps the colours already held, which at start-up are the ThemeColors
  // defaults.
  if (auto theme = parse_theme_text(*text)) state.theme_colors = *theme;
}

Result<void> write_theme_file(const AppState& state, std::string_view color, bool dark, std::string_view accent,
                              std::string_view on, std::string_view accent2) {
  // The whole text is built before the file is touched, so refused colours leave the stored theme
  // as it was.
  auto text = theme_file_text(color, dark, accent, on, accent2);
  if (!text) return fail_with(ErrorKind::Invalid, "write the theme", "the colours cannot be stored");
  return write_text_file(state.paths.theme, *text);
}

}  // namespace tarvelle
