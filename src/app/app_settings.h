#pragma once
// The host's settings in AppState: from app.json and theme.txt, and the language of its texts.
#include <optional>
#include <string_view>

#include "app/app_state.h"
#include "data/error.h"
#include "data/settings.h"

namespace tarvelle {

// Applies app.json's "lang", "tray" and "away"; returns the document, or none (settings unchanged).
std::optional<Json> load_app_settings(AppState& state);
// load_app_settings, then current_profile from "current" (none when missing or invalid).
void load_current_profile(AppState& state);
// theme_colors from theme.txt, or unchanged when missing or malformed.
void load_theme(AppState& state);
// Writes theme.txt in place: color,dark,accent,on,accent2 as received. Invalid when a value
// would not read back (theme_file_text refuses it); nothing is logged here.
[[nodiscard]] Result<void> write_theme_file(const AppState& state, std::string_view color, bool dark, std::string_view accent,
                              std::string_view on, std::string_view accent2);

}  // namespace tarvelle
