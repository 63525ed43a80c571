// app.json's host settings, theme.txt, colours and the language rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/app_settings.h"
#include "data/settings.h"
#include "data_state.h"

namespace tarvelle {
namespace {

using test::read_file;
using test::write_file;

// Surrounding white space is trimmed, but inside the text only a hash sign and exactly three or
// six hex digits of either case count. The short form doubles each digit, so "#abc" becomes
// 0xAABBCC. The optional keeps black, 0x000000, apart from a refusal.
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

// The match is exact: no case folding, trimming or region handling, so "es-ES" and " es" both get
// the English text.
TEST(DataSettings, PickTextIsSpanishOnlyForExactlyEs) {
  for (const char* lang : {"ES", "es-ES", "en", "fr", "", " es"}) {
    EXPECT_EQ(pick_text(lang, "hola", "hello"), "hello") << lang;
  }
  EXPECT_EQ(pick_text("es", "hola", "hello"), "hola");
}

// The reference member binds to the state inside s, so s has to stay declared before it: members
// are built in declaration order.
class DataAppSettings : public testing::Test {
 protected:
  test::DataState s;
  AppState& state = s.state;
  void app_json(std::string_view text) { write_file(state.paths.app_json, text); }
};

TEST_F(DataAppSettings, NoAppJsonKeepsTheDefaults) {
  // A leftover value is planted so that the test can tell a real reset from a field that was
  // simply empty from the start.
  state.current_profile = "stale";
  EXPECT_FALSE(load_app_settings(state));
  load_current_profile(state);
  EXPECT_EQ(state.current_profile, std::nullopt);
  EXPECT_EQ(state.lang, "es");
  EXPECT_TRUE(state.keep_in_tray);
  EXPECT_EQ(pick_text(state, "hola", "hello"), "hola");
}

// A number is taken as its text, so 7 names the profile "7", but the result must still pass the id
// check, which refuses spaces, dots and slashes. An array or a document cut short ends with no
// profile, just like a missing key.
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
    // Each row starts from a profile already in use, so an expected nullopt proves that the load
    // cleared it.
    state.current_profile = "previous";
    app_json(c.app);
    load_current_profile(state);
    EXPECT_EQ(state.current_profile, c.profile) << c.app;
  }
  app_json(R"({"current":"main"})");
  load_current_profile(state);
  EXPECT_EQ(profile_path(state.paths, *state.current_profile), s.dir / "profiles" / "main.json");
}

// The two settings treat unusable values differently. An empty, null or absent language keeps the
// current one. The tray flag turns false only for a JSON false: an absent key, null, 0 or the text
// "false" all set it to true, even though it starts as false here.
TEST_F(DataAppSettings, LangAndTrayTable) {
  struct Case {
    std::string app;
    std::string lang;  // starting from "fr"
    bool tray;         // starting from false
  } cases[] = {
      {R"({"lang":"en","tray":false})", "en", false},
      {R"({"lang":"ES","tray":true})", "ES", true},
      {R"({"lang":"","tray":"false"})", "fr", true},
      {R"({"lang":null,"tray":0})", "fr", true},
      {R"({"tray":null})", "fr", true},
      {R"({})", "fr", true},
      {R"({"lang":5})", "5", true},
  };
  for (const auto& c : cases) {
    state.lang = "fr";
    state.keep_in_tray = false;
    app_json(c.app);
    auto doc = load_app_settings(state);
    ASSERT_TRUE(doc) << c.app;
    EXPECT_EQ(state.lang, c.lang) << c.app;
    EXPECT_EQ(state.keep_in_tray, c.tray) << c.app;
  }
}

TEST_F(DataAppSettings, SettingsOutliveAnUnreadableAppJson) {
  app_json(R"({"lang":"en","tray":false,"current":"main"})");
  // load_app_settings has not run yet, so the "en" expected further down can only come from this
  // call: loading the profile applies the language too.
  load_current_profile(state);
  app_json(R"({"other":1})");  // a later saveApp without "lang"
  auto doc = load_app_settings(state);
  ASSERT_TRUE(doc);
  EXPECT_EQ(json_int(*doc, "other"), 1);
  EXPECT_EQ(state.lang, "en");
  EXPECT_EQ(state.current_profile, "main");  // only load_current_profile changes it
  app_json("not json");
  // The load above set the flag to true because its document had no "tray" key. It is turned off
  // again here to show that a failed load touches nothing.
  state.keep_in_tray = false;
  EXPECT_FALSE(load_app_settings(state));
  EXPECT_EQ(state.lang, "en");
  EXPECT_FALSE(state.keep_in_tray);
  load_current_profile(state);
  EXPECT_EQ(state.current_profile, std::nullopt);
}

// The file's order is background, dark flag, accent, on, accent2, which differs from the struct's.
// The first four fields are needed and extra ones are ignored. Colours may carry spaces, but dark
// requires exactly "1", so " 1" reads as false. A missing or bad fifth field falls back to the
// accent.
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
    state.theme_colors = initial;
    // The last row needs no file at all, so the one written by the row before must go.
    std::filesystem::remove(state.paths.theme);
    if (c.file) write_file(state.paths.theme, *c.file);
    load_theme(state);
    EXPECT_EQ(state.theme_colors, c.theme) << c.file.value_or("(none)");
  }
}

TEST_F(DataAppSettings, ThemeFileIsWrittenAsReceivedAndReadsBack) {
  ASSERT_TRUE(write_theme_file(state, "#14110c", true, " #F6D743", "#1b1606", "#abc"));
  EXPECT_EQ(read_file(state.paths.theme), "#14110c,1, #F6D743,#1b1606,#abc");
  load_theme(state);
  EXPECT_EQ(state.theme_colors,
            (ThemeColors{.background = 0x14110C, .accent = 0xF6D743, .accent2 = 0xAABBCC, .on = 0x1B1606, .dark = true}));
  ASSERT_TRUE(write_theme_file(state, "#000", false, "#fff", "#888", "#fff"));
  EXPECT_EQ(read_file(state.paths.theme), "#000,0,#fff,#888,#fff");

  // Any text that is not a colour leaves the file as it was.
  EXPECT_FALSE(write_theme_file(state, "#000", false, "#fff", "#888", "red"));
  // Written out, this text would add a comma and shift every later field by one place.
  EXPECT_FALSE(write_theme_file(state, "#000,1", false, "#fff", "#888", "#fff"));
  EXPECT_EQ(read_file(state.paths.theme), "#000,0,#fff,#888,#fff");
}

}  // namespace
}  // namespace tarvelle
