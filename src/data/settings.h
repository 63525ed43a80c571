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

// The language of a system whose locale is this value: "es" when it is "es" alone or followed
// by "_", "-", "." or "@" (es_MX.UTF-8, es@euro), "en" for anything else (C, POSIX, fr_FR, garbage).
std::string_view language_of_locale(std::string_view locale);
// The POSIX locale variables' language: the first set and non-empty of LC_ALL, LC_MESSAGES,
// LANG decides (a null pointer is an unset variable); none set gives "en".
std::string_view language_of_locale_variables(const char* lc_all, const char* lc_messages, const char* lang);
// A Windows user interface language (a LANGID): "es" for any Spanish, "en" for anything else.
std::string_view language_of_ui_langid(uint16_t langid);
// app.json's "lang" when it names a language of the host ("es" or "en"; anything else leaves
// lang as it was, on a first start the system's) and "tray" (false only for the JSON value false).
void apply_app_settings(const Json& app, std::string& lang, bool& keep_in_tray);
// app.json's "current" when it is a valid profile id.
std::optional<std::string> current_profile_in(const Json& app);
// theme.txt's colours, or none when the text is malformed (the theme then stays as it was).
std::optional<ThemeColors> parse_theme_text(std::string_view text);
// theme.txt's text: color,dark,accent,on,accent2 as received; none unless all four are colours.
std::optional<std::string> theme_file_text(std::string_view color, bool dark, std::string_view accent,
                                           std::string_view on, std::string_view accent2);

}  // namespace tarvelle
