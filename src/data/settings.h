#pragma once
// app.json's host settings, theme.txt's format and the language rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"

namespace tarvelle {

struct ThemeColors {
  uint32_t background = 0x14110C;
  uint32_t accent = 0xF6D743;
  uint32_t accent2 = 0xF6D743;
  uint32_t on = 0x1B1606;
  bool dark = true;
  bool operator==(const ThemeColors&) const = default;
};

// How away time is handled, from app.json's "away" object.
struct AwaySettings {
  int64_t idle_ms = 600000;     // idle this long counts as away; 0: idle time is not watched
  bool lock_counts = true;      // a locked screen is away time
  bool sleep_ends_run = true;   // a sleep of over five minutes ends the run instead of asking
  bool operator==(const AwaySettings&) const = default;
};

// "away": {"idleMinutes": whole minutes (0 or less: off), "lock": false, "sleepEndsRun": false};
// anything missing or of another type keeps its default.
AwaySettings parse_away_settings(const Json& app);

// "#" and 3 or 6 hex digits, white space around ignored; 0xRRGGBB.
std::optional<uint32_t> parse_color(std::string_view text);

// Spanish exactly when lang is "es", else English.
std::string_view pick_text(std::string_view lang, std::string_view es, std::string_view en);
// app.json's "lang" (when not empty) and "tray" (false only for the JSON value false).
void apply_app_settings(const Json& app, std::string& lang, bool& keep_in_tray);
// app.json's "current" when it is a valid profile id.
std::optional<std::string> current_profile_in(const Json& app);
// theme.txt's colours, or none when the text is malformed (the theme then stays as it was).
std::optional<ThemeColors> parse_theme_text(std::string_view text);
// theme.txt's text: color,dark,accent,on,accent2 as received; none unless all four are colours.
std::optional<std::string> theme_file_text(std::string_view color, bool dark, std::string_view accent,
                                           std::string_view on, std::string_view accent2);

}  // namespace tarvelle
