// The host's reading of app.json, theme.txt's format and the language rule.
#include "data/settings.h"

#include <algorithm>
#include <vector>

#include "data/store.h"

namespace tarvelle {

namespace {

bool is_space_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Gives -1 for a character that is no hex digit, so a caller has to test the sign before casting
// to unsigned.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields are views into text and live only as long as its bytes. Empty fields are kept, so
// "a,,b" gives three and an empty text gives one.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<uint32_t> parse_color(std::string_view text) {
  while (!text.empty() && is_space_ascii(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space_ascii(text.back())) text.remove_suffix(1);
  if (text.empty() || text.front() != '#') return std::nullopt;
  text.remove_prefix(1);
  // Six digits at most keep the value within 24 bits, so the shifts below cannot overflow.
  if (text.size() != 3 && text.size() != 6) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(d);
    if (text.size() == 3) value = value * 16 + static_cast<uint32_t>(d);  // #abc is #aabbcc
  }
  return value;
}

AwaySettings parse_away_settings(const Json& app) {
  AwaySettings settings;
  const Json* away = json_member(app, "away");
  if (!away || !away->is_object()) return settings;
  // A day is the longest threshold that makes sense; it also keeps the product in range.
  constexpr int64_t MAX_IDLE_MINUTES = 24 * 60;
  // The type check comes first because json_int also reads decimal strings: "idleMinutes": "5"
  // keeps the default. A fraction is truncated, so 0.5 becomes 0 and turns idle watching off.
  if (const Json* minutes = json_member(*away, "idleMinutes"); minutes && minutes->is_number()) {
    // Capped before the multiplication: 1440 minutes give 86,400,000 ms, however large the stored
    // number.
    int64_t value = std::min(json_int(minutes), MAX_IDLE_MINUTES);
    settings.idle_ms = value > 0 ? value * 60000 : 0;
  }
  // Only a JSON false counts; 0, null, "false" or a missing member leaves the setting on.
  const auto is_false = [&](std::string_view name) {
    const Json* v = json_member(*away, name);
    return v && v->is_boolean() && !v->get<bool>();
  };
  settings.lock_counts = !is_false("lock");
  settings.sleep_ends_run = !is_false("sleepEndsRun");
  return settings;
}

std::string_view language_of_locale(std::string_view locale) {
  if (!locale.starts_with("es")) return "en";
  if (locale.size() == 2) return "es";
  // The prefix and size tests above guarantee a third character here. It keeps longer codes apart:
  // "est" has 't' and gives "en".
  const char next = locale[2];
  return next == '_' || next == '-' || next == '.' || next == '@' ? "es" : "en";
}

std::string_view language_of_locale_variables(const char* lc_all, const char* lc_messages, const char* lang) {
  // The first non-empty value decides even when it is not Spanish: LC_ALL=C with LANG=es_ES gives
  // "en".
  for (const char* value : {lc_all, lc_messages, lang})
    if (value && value[0]) return language_of_locale(value);
  return "en";
}

std::string_view language_of_ui_langid(uint16_t langid) {
  constexpr uint16_t PRIMARY_LANGUAGE_MASK = 0x3ff;  // the low ten bits of a LANGID
  constexpr uint16_t SPANISH = 0x0a;
  // The bits above the mask tell regional variants apart: 0x080a and 0x0c0a both reduce to 0x0a.
  return (langid & PRIMARY_LANGUAGE_MASK) == SPANISH ? "es" : "en";
}

void apply_app_settings(const Json& app, std::string& lang, bool& keep_in_tray) {
  // As the page does: only a language it knows counts as stored.
  std::string text = json_text(app, "lang");
  if (text == "es" || text == "en") lang = std::move(text);
  const Json* tray = json_member(app, "tray");
  // Unlike lang, this is overwritten on every call: a missing or non-boolean "tray" sets it to
  // true.
  keep_in_tray = !(tray && tray->is_boolean() && !tray->get<bool>());
}

std::optional<std::string> current_profile_in(const Json& app) {
  // A missing member arrives as "" and a number as its digits, so the id check alone decides.
  std::string id = json_text(app, "current");
  if (!is_valid_id(id)) return std::nullopt;
  return id;
}

std::optional<ThemeColors> parse_theme_text(std::string_view text) {
  auto fields = split_commas(text);
  if (fields.size() < 4) return std::nullopt;
  auto background = parse_color(fields[0]);
  auto accent = parse_color(fields[2]);
  auto on = parse_color(fields[3]);
  if (!background || !accent || !on) return std::nullopt;
  // A missing or malformed fifth field does not reject the theme; accent stands in for it. Fields
  // after the fifth are ignored.
  std::optional<uint32_t> accent2 = fields.size() >= 5 ? parse_color(fields[4]) : std::nullopt;
  return ThemeColors{
      .background = *background,
      .accent = *accent,
      .accent2 = accent2.value_or(*accent),
      .on = *on,
      .dark = fields[1] == "1",
  };
}

std::optional<std::string> theme_file_text(std::string_view color, bool dark, std::string_view accent,
                                           std::string_view on, std::string_view accent2) {
  // A text parse_color accepts holds no comma, so parse_theme_text splits the result back into the
  // same five fields.
  if (!parse_color(color) || !parse_color(accent) || !parse_color(on) || !parse_color(accent2)) return std::nullopt;
  std::string text;
  text.append(color).append(dark ? ",1," : ",0,").append(accent).append(",").append(on).append(",").append(accent2);
  return text;
}

}  // namespace tarvelle
