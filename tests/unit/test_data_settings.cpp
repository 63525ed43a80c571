// app.json's host settings, theme.txt, colours and the language rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_settings.h"
#include "app/texts.h"
#include "data/settings.h"
#include "data_state.h"

namespace tarvelle {
namespace {

using test::read_file;
using test::write_file;

// A colour is "#" followed by three or six hexadecimal digits in either case. Three digits are
// doubled one by one, so "#abc" reads as 0xAABBCC and "#FfA" as 0xFFFFAA. White space around the
// text is dropped, but inside it, as in "# fff", it spoils the colour, and so do four, five or
// seven digits.
TEST(DataSettings, ParseColorTable) {
  struct Case {
    std::string text;
    std::optional<uint32_t> color;
  } cases[] = {
      {"#14110c", 0x14110C}, {"#14110C", 0x14110C}, {"#abc", 0xAABBCC},  {"#000", 0x000000},
      {" \t#fff\n", 0xFFFFFF}, {"#FfA", 0xFFFFAA},   {"#12345", std::nullopt}, {"#1234567", std::nullopt},
      {"#1234", std::nullopt}, {"123456", std::nullopt}, {"#", std::nullopt},  {"", std::nullopt},
      {"#ggg", std::nullopt},  {"# fff", std::nullopt},  {"##fff", std::nullopt}, {"#fff;", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_color(c.text), c.color) << c.text;
  }
}

// One table for the host's reading of locale names and the page's reading of the browser's.
TEST(DataSettings, LanguageOfLocaleFollowsTheSharedTable) {
  // The table is found through the source folder given at build time, so the result does not
  // depend on where the test program is started.
  const auto text = test::read_file(std::filesystem::path(TARVELLE_SOURCE_DIR) / "tests/shared/system_language.json");
  const auto table = parse_object(text);
  ASSERT_TRUE(table);
  const Json* cases = json_member(*table, "cases");
  // An empty or renamed list would let the loop below pass without checking a single locale.
  ASSERT_TRUE(cases && cases->is_array() && !cases->empty());
  for (const Json& c : *cases) EXPECT_EQ(language_of_locale(c[0].get<std::string>()), c[1].get<std::string>()) << c[0];
}

// The arguments rank as LC_ALL, LC_MESSAGES, LANG. The first non-empty one settles the language
// even when it is neither Spanish nor English: fr_FR in first place gives "en" although both
// others ask for Spanish.
TEST(DataSettings, FirstSetAndNonEmptyLocaleVariableDecides) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::string_view expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "es_ES.UTF-8", "es"},
      {nullptr, nullptr, "C.UTF-8", "en"},
      {nullptr, "es_MX.UTF-8", "en_US.UTF-8", "es"},
      {nullptr, "en_US.UTF-8", "es_ES.UTF-8", "en"},
      {"es_ES.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "es"},
      {"fr_FR.UTF-8", "es_ES.UTF-8", "es_ES.UTF-8", "en"},
      {"", "", "es_ES.UTF-8", "es"},  // empty counts as unset
      {"", "es", "", "es"},
      {"", "", "", "en"},
  };
  for (const auto& c : cases) {
    // A null prints as "-" and an empty text as nothing, so a failure message tells an unset
    // variable from an empty one.
    EXPECT_EQ(language_of_locale_variables(c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The low ten bits of a Windows language id hold the primary language and the bits above them the
// region. 0x080a and 0x540a both leave 0x00a, Spanish, while Catalan's 0x0403 leaves 0x003 and so
// gets English.
TEST(DataSettings, UiLanguageIsSpanishForEverySpanish) {
  struct Case {
    uint16_t langid;
    std::string_view expected;
  } cases[] = {
      {0x0c0a, "es"}, {0x040a, "es"}, {0x080a, "es"}, {0x540a, "es"}, {0x580a, "es"}, {0x000a, "es"},
      {0x0409, "en"}, {0x0809, "en"}, {0x040c, "en"}, {0x0416, "en"}, {0x0000, "en"}, {0x0403, "en"},  // Catalan
  };
  for (const auto& c : cases) EXPECT_EQ(language_of_ui_langid(c.langid), c.expected) << std::hex << c.langid;
}

TEST(DataSettings, HostTextsByKeyInBothLanguages) {
  EXPECT_EQ(host_text("es", Text::TrayQuit), "Salir");
  // Only the exact text "es" selects Spanish. Case, a region suffix or a leading space all lead to
  // English, so callers must pass the short code that the language rules return.
  for (const char* lang : {"en", "ES", "es-ES", "fr", "", " es"}) EXPECT_EQ(host_text(lang, Text::TrayQuit), "Quit") << lang;
  EXPECT_EQ(host_text("en", Text::UpdateVersionNotInstalled, {{"version", "1.2.3"}}),
            "Version 1.2.3 was not installed. The installed version stays. Try again later.");
  EXPECT_EQ(host_text("es", Text::AwayTiming, {{"duration", "12 min"}, {"label", "Ana"}}),
            "Ausente 12 min mientras cronometrabas Ana — abre para conservar o descartar");
  // A value is inserted as it is, never read again for names.
  EXPECT_EQ(host_text("en", Text::TrayWorking, {{"run", "{run} {x}"}}), "Working: {run} {x}");
  // A name with no value given stays in the text with its braces, rather than becoming empty or
  // failing.
  EXPECT_EQ(host_text("en", Text::TrayUpdateTo, {}), "Update to {version}");
}

// The state is a reference into s, so s must be declared first. Each test gets a fresh fixture,
// but the rows of one table share it, which is why the loops set the fields again before each
// load.
class DataAppSettings : public testing::Test {
 protected:
  test::DataState s;
  AppState& state = s.state;
  // Writes the bytes directly, so a test can also plant a document that is not valid JSON.
  void app_json(std::string_view text) { write_file(state.paths.app_json, text); }
};

TEST_F(DataAppSettings, NoAppJsonKeepsTheDefaults) {
  // A leftover value shows that a missing file clears the profile instead of leaving the earlier
  // one selected.
  state.current_profile = "stale";
  EXPECT_FALSE(load_app_settings(state));
  load_current_profile(state);
  EXPECT_EQ(state.current_profile, std::nullopt);
  EXPECT_EQ(state.lang, "es");
  EXPECT_TRUE(state.keep_in_tray);
}

// The value of "current" is turned into text and must then pass the id rule: the number 7 becomes
// the id "7", while a space or "../" leaves no profile. A document that is broken or not an object
// also selects none.
TEST_F(DataAppSettings, CurrentProfileTable) {
  struct Case {
    std::string app;
    std::optional<std::string> profile;
  } cases[] = {
      {R"({"current":"main"})", "main"},
      {R"({"current":7})", "7"},
      {R"({"current":"my profile"})", std::nullopt},
      {R"({"current":"../x"})", std::nullopt},
      {R"({"current":null})", std::nullopt},
      {R"({"current":true})", "true"},  // json_text gives the text true, a valid id
      {R"({"lang":"en"})", std::nullopt},
      {"[\"main\"]", std::nullopt},
      {"{\"current\":\"main\"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Starting from a set profile makes a load that changes nothing fail the rows that expect
    // none.
    state.current_profile = "previous";
    app_json(c.app);
    load_current_profile(state);
    EXPECT_EQ(state.current_profile, c.profile) << c.app;
  }
  app_json(R"({"current":"main"})");
  load_current_profile(state);
  EXPECT_EQ(profile_path(state.paths, *state.current_profile), s.dir / "profiles" / "main.json");
}

TEST_F(DataAppSettings, LangAndTrayTable) {
  // Only a language the page knows is taken: for anything else both go on as they started
  // (on a first start, the system's language).
  struct Case {
    std::string app;
    std::string lang;  // starting from "es"
    bool tray;         // starting from false
  } cases[] = {
      {R"({"lang":"en","tray":false})", "en", false},
      {R"({"lang":"es"})", "es", true},
      {R"({"lang":"ES","tray":true})", "es", true},
      {R"({"lang":"fr"})", "es", true},
      {R"({"lang":"","tray":"false"})", "es", true},
      {R"({"lang":null,"tray":0})", "es", true},
      {R"({"tray":null})", "es", true},
      {R"({})", "es", true},
      {R"({"lang":5})", "es", true},
  };
  for (const auto& c : cases) {
    state.lang = "es";
    // Starting from false shows which rows write the setting. Only a JSON false turns the tray
    // off: a missing key, null, 0 and the string "false" all end as true.
    state.keep_in_tray = false;
    app_json(c.app);
    auto doc = load_app_settings(state);
    // The document comes back even when none of its settings is usable, as with {}.
    ASSERT_TRUE(doc) << c.app;
    EXPECT_EQ(state.lang, c.lang) << c.app;
    EXPECT_EQ(state.keep_in_tray, c.tray) << c.app;
  }
}

TEST_F(DataAppSettings, SettingsOutliveAnUnreadableAppJson) {
  app_json(R"({"lang":"en","tray":false,"current":"main"})");
  // No load_app_settings runs while this first document stands, so the "en" expected further down
  // must come from this call: it takes the language along with the profile.
  load_current_profile(state);
  app_json(R"({"other":1})");  // a later saveApp without "lang"
  auto doc = load_app_settings(state);
  ASSERT_TRUE(doc);
  EXPECT_EQ(json_int(*doc, "other"), 1);
  EXPECT_EQ(state.lang, "en");
  EXPECT_EQ(state.current_profile, "main");  // only load_current_profile changes it
  app_json("not json");
  // A readable document without "tray" would set this to true, so false after the failed load
  // proves that the setting was not touched.
  state.keep_in_tray = false;
  EXPECT_FALSE(load_app_settings(state));
  EXPECT_EQ(state.lang, "en");
  EXPECT_FALSE(state.keep_in_tray);
  load_current_profile(state);
  EXPECT_EQ(state.current_profile, std::nullopt);
}

// The fields are background, dark flag, accent, on and an optional accent2, which takes the
// accent's colour when missing or invalid. Only an exact "1" means dark, so " 1" and "true" do
// not. A bad colour or a missing field among the first four rejects the whole file, and fields
// after the fifth are ignored.
TEST_F(DataAppSettings, ThemeFileTable) {
  const ThemeColors initial;
  struct Case {
    std::optional<std::string> file;
    ThemeColors theme;
  } cases[] = {
      {"#000,0,#fff,#888", {.background = 0x000000, .accent = 0xFFFFFF, .accent2 = 0xFFFFFF, .on = 0x888888, .dark = false}},
      {"#14110c,1,#f6d743,#1b1606,#abc", {.background = 0x14110C, .accent = 0xF6D743, .accent2 = 0xAABBCC, .on = 0x1B1606, .dark = true}},
      {"#000,1,#fff,#888,nope", {.background = 0, .accent = 0xFFFFFF, .accent2 = 0xFFFFFF, .on = 0x888888, .dark = true}},
      {" #000 , 1,#fff,#888", {.background = 0, .accent = 0xFFFFFF, .accent2 = 0xFFFFFF, .on = 0x888888, .dark = false}},
      {"#000,true,#fff,#888,#111,extra,fields", {.background = 0, .accent = 0xFFFFFF, .accent2 = 0x111111, .on = 0x888888, .dark = false}},
      {"#000,1,#fff", initial},
      {"#12345,1,#fff,#888", initial},
      {"#000,1,fff,#888", initial},
      {"#000,1,#fff,", initial},
      {"", initial},
      {"#000,1,#fff,#888\xFF", initial},  // not UTF-8
      {std::nullopt, initial},
  };
  for (const auto& c : cases) {
    // The previous row's colours must not linger, or a rejected file would be compared with them
    // instead of the defaults.
    state.theme_colors = initial;
    std::filesystem::remove(state.paths.theme);
    if (c.file) write_file(state.paths.theme, *c.file);
    load_theme(state);
    EXPECT_EQ(state.theme_colors, c.theme) << c.file.value_or("(none)");
  }
}

TEST_F(DataAppSettings, ThemeFileIsWrittenAsReceivedAndReadsBack) {
  // The space before #F6D743 is kept in the file and dropped only when the colour is parsed, so
  // writing does not normalise what it accepts.
  ASSERT_TRUE(write_theme_file(state, "#14110c", true, " #F6D743", "#1b1606", "#abc"));
  EXPECT_EQ(read_file(state.paths.theme), "#14110c,1, #F6D743,#1b1606,#abc");
  load_theme(state);
  EXPECT_EQ(state.theme_colors,
            (ThemeColors{.background = 0x14110C, .accent = 0xF6D743, .accent2 = 0xAABBCC, .on = 0x1B1606, .dark = true}));
  ASSERT_TRUE(write_theme_file(state, "#000", false, "#fff", "#888", "#fff"));
  EXPECT_EQ(read_file(state.paths.theme), "#000,0,#fff,#888,#fff");

  // Any text that is not a colour leaves the file as it was.
  EXPECT_FALSE(write_theme_file(state, "#000", false, "#fff", "#888", "red"));
  // A comma inside a value would shift the fields after it when the file is read back, so each
  // value has to be a colour by itself before anything is written.
  EXPECT_FALSE(write_theme_file(state, "#000,1", false, "#fff", "#888", "#fff"));
  EXPECT_EQ(read_file(state.paths.theme), "#000,0,#fff,#888,#fff");
}

}  // namespace
}  // namespace tarvelle
