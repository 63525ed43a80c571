#pragma once
// app.json's host settings, theme.txt and the language rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"

namespace tarvelle {

struct AppState;

struct ThemeColors {
  uint32_t background = 0x14110C;
  uint32_t accent = 0xF6D743;
  uint32_t accent2 = 0xF6D743;
  uint32_t on = 0x1B1606;
  bool dark = true;
  bool operator==(const ThemeColors&) const = default;
};

// "#" and 3 or 6 hex digits, white space around ignored; 0xRRGGBB.
std::optional<uint32_t> parse_color(std::string_view text);

// Spanish exactly when lang is "es", else English.
std::string_view pick_text(std::string_view lang, std::string_view es, std::string_view en);
std::string_view pick_text(const AppState& state, std::string_view es, std::string_view en);

// Applies app.json's "lang" and "tray"; returns the document, or none (settings unchanged).
std::optional<Json> load_app_settings(AppState& state);
// load_app_settings, then current_profile from "current" (none when missing or invalid).
void load_current_profile(AppState& state);
// theme_colors from theme.txt, or unchanged when missing or malformed.
void load_theme(AppState& state);
// Writes theme.txt in place: color,dark,accent,on,accent2 as received. False on failure.
bool write_theme_file(const AppState& state, std::string_view color, bool dark, std::string_view accent,
                      std::string_view on, std::string_view accent2);

}  // namespace tarvelle
