/*
 * Sends the program the JSON messages its page would send and checks what each one leaves behind:
 * files in the data folder, the host's state, the calls the test desktop recorded and the answers
 * posted back. Most tests build a Shown, which writes app.json, starts the program and finishes
 * the web view before the first message goes in; that order matters, because the start reads the
 * current profile from the file. The harness belongs to one test, so no files or state carry over
 * to the next. Two of the presence tests need no program and call the text-building functions
 * directly.
 */
#include <gtest/gtest.h>

#include "data/config.h"
#include "app/ui_messages.h"
#include "app_harness.h"

namespace tarvelle {
namespace {

using test::AppHarness;

// A started, shown program with "main" as the active profile.
struct Shown : AppHarness {
  // No profile file is written, so profiles/main.json exists only once a test creates it. The
  // check is an EXPECT because the fatal ASSERT macros return from the function and cannot be used
  // in a constructor.
  Shown() {
    write("app.json", R"({"current":"main","lang":"en"})");
    EXPECT_TRUE(start().run_loop);
    finish_webview();
  }
};

// Types are compared exactly, including case and spaces, and a document must arrive as a string: a
// "json" that holds an object is ignored, not turned into text. A refused message has no effect at
// all, not even a call to the desktop.
TEST(Dispatch, CommandsThatMustDoNothing) {
  Shown h;
  // Made only of a letter that ids may contain, so its length is the one reason to refuse it.
  const std::string long_id(65, 'a');
  const std::vector<std::string> ignored = {
      R"({"type":"Save","id":"main","json":"{}"})",
      R"({"type":"save ","id":"main","json":"{}"})",
      R"({"type":"","id":"main","json":"{}"})",
      R"({"id":"main","json":"{}"})",
      R"({"type":"save","id":")" + long_id + R"(","json":"{}"})",
      R"({"type":"save","id":"a_b","json":"{}"})",
      R"({"type":"save","id":"a.b","json":"{}"})",
      R"({"type":"save","id":"../main","json":"{}"})",
      R"({"type":"save","id":"","json":"{}"})",
      R"({"type":"save","id":"main","json":{"a":1}})",
      R"({"type":"save","id":"main"})",
      R"({"type":"saveApp","json":{"lang":"es"}})",
      R"({"type":"deleteProfile","id":"../app"})",
      R"({"type":"OPENDATA"})",
  };
  // Counted after the start, which makes desktop calls of its own.
  auto before = h.desktop.calls.size();
  for (const auto& m : ignored) h.page(m);
  EXPECT_EQ(h.desktop.calls.size(), before);
  EXPECT_FALSE(std::filesystem::exists(h.data() / "profiles" / "main.json"));
  EXPECT_EQ(h.read("app.json"), R"({"current":"main","lang":"en"})");
  EXPECT_EQ(h.state().lang, "en");
  // Nothing was written into the profiles folder.
  size_t entries = 0;
  // Iterating throws if the folder is missing, so this also relies on the start having created it.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(h.data() / "profiles")) ++entries;
  EXPECT_EQ(entries, 0u);
}

TEST(Dispatch, HostileMembersStayInsideTheDataFolder) {
  Shown h;
  const std::vector<std::string> types = {"save", "theme", "reload", "saveApp", "openUrl", "presence",
                                          "openData", "autostart", "applyUpdate", "deleteProfile"};
  // Wrong kinds, numbers at the edge (18446744073709551616 is 2^64, one more than an unsigned
  // 64-bit integer holds), paths that climb or are absolute, and strings with a NUL inside. Each
  // is tried in 7 members of 10 message types.
  const std::vector<std::string> values = {"null", "true", "-1", "1e308", "18446744073709551616", "[1,[2]]",
                                           R"({"a":{"b":null}})", R"("../../escape")", R"("/etc/passwd")",
                                           R"("\u0000")", R"("main\u0000x")"};
  for (const auto& type : types)
    for (const auto& v : values)
      for (const char* member : {"id", "json", "run", "color", "url", "presence", "on"})
        h.page(R"({"type":")" + type + R"(",")" + member + R"(":)" + v + "}");
  // Only our own folders and files exist; nothing escaped the data folder.
  for (auto& e : std::filesystem::recursive_directory_iterator(h.dir.path())) {
    // The walk covers the harness's whole folder, not just the data folder, so a file written next
    // to the data folder is noticed too.
    auto rel = std::filesystem::relative(e.path(), h.dir.path()).string();
    EXPECT_TRUE(rel.starts_with("roaming") || rel.starts_with("local") || rel.starts_with("config")) << rel;
  }
  EXPECT_FALSE(h.desktop.destroyed);
}

TEST(Dispatch, SaveStoresTheTextAndMirrorsTheRunOfTheActiveProfile) {
  Shown h;
  h.page(R"({"type":"save","id":"main","json":"{ \"a\" :1 }","run":{"name":"Ana","start":"1741337000000","base":60000}})");
  // The spaces survive: the host stores the text it was given and does not write the parsed
  // document out again.
  EXPECT_EQ(h.read("profiles/main.json"), R"({ "a" :1 })");
  ASSERT_TRUE(h.state().running_timer);
  // "start" came as a string and "base" as a number; both must end up as integers.
  EXPECT_EQ(*h.state().running_timer, (RunningTimer{"Ana", 1741337000000, 60000}));
  // The heartbeat file and the tick timer live exactly as long as the run does; both are gone
  // again once it is cleared below.
  EXPECT_TRUE(h.exists("beat.txt"));
  EXPECT_TRUE(h.desktop.timers.contains(TIMER_TICK));

  // Another profile: written, the timer untouched whatever "run" holds.
  h.page(R"({"type":"save","id":"other","json":"{}"})");
  EXPECT_EQ(h.read("profiles/other.json"), "{}");
  EXPECT_TRUE(h.state().running_timer);

  // The active profile with "run": null clears it.
  h.page(R"({"type":"save","id":"main","json":"{}","run":null})");
  EXPECT_FALSE(h.state().running_timer);
  EXPECT_FALSE(h.exists("beat.txt"));
  EXPECT_FALSE(h.desktop.timers.contains(TIMER_TICK));
}

// The first save has to succeed so that there is a timer to lose. A plain file then takes the
// place of the profiles folder, and the next save has nowhere to write.
TEST(Dispatch, FailedSaveLeavesTheTimer) {
  Shown h;
  h.page(R"({"type":"save","id":"main","json":"{}","run":{"name":"Ana","start":1,"base":0}})");
  ASSERT_TRUE(h.state().running_timer);
  std::filesystem::remove_all(h.data() / "profiles");
  test::write_file(h.data() / "profiles", "not a folder");
  h.page(R"({"type":"save","id":"main","json":"{}"})");
  EXPECT_TRUE(h.state().running_timer);
}

TEST(Dispatch, SaveAppAndReload) {
  Shown h;
  h.page(R"({"type":"saveApp","json":"{\"current\":\"other\",\"lang\":\"es\",\"tray\":false}"})");
  EXPECT_EQ(h.read("app.json"), R"({"current":"other","lang":"es","tray":false})");
  EXPECT_EQ(h.state().lang, "es");
  EXPECT_FALSE(h.state().keep_in_tray);
  EXPECT_EQ(h.state().current_profile, "main");  // only "reload" changes it
  h.page(R"({"type":"saveApp","json":"{}"})");
  // A setting that the new document leaves out keeps its value in force: "{}" does not reset the
  // language.
  EXPECT_EQ(h.state().lang, "es");
  h.page(R"({"type":"reload"})");
  // The reload goes by the app document stored last, "{}", which names no profile. The "other" of
  // the first save was never taken up.
  EXPECT_EQ(h.state().current_profile, std::nullopt);
  // One script from the start and one from the reload.
  EXPECT_EQ(h.desktop.added_scripts.size(), 2u);
}

TEST(Dispatch, DeleteProfileLeavesTmpAndTheTimer) {
  Shown h;
  h.write("profiles/main.json", "{}");
  h.write("profiles/main.json.bak", "{}");
  h.write("profiles/main.json.tmp", "{}");
  // Set directly in the state, so the test needs no save that would write the profile files
  // itself.
  h.state().running_timer = RunningTimer{"Ana", 1, 0};
  h.page(R"({"type":"deleteProfile","id":"main"})");
  EXPECT_FALSE(h.exists("profiles/main.json"));
  EXPECT_FALSE(h.exists("profiles/main.json.bak"));
  EXPECT_TRUE(h.exists("profiles/main.json.tmp"));
  EXPECT_TRUE(h.state().running_timer);
  EXPECT_EQ(h.state().current_profile, "main");
}

// The last message of this type the host posted to the page, parsed.
std::optional<Json> last_posted(const AppHarness& h, std::string_view type) {
  // Searches from the newest message back, so later messages of other types do not hide the
  // answer. The result is empty if no message of that type was posted.
  for (auto it = h.desktop.posted_json.rbegin(); it != h.desktop.posted_json.rend(); ++it) {
    auto message = parse_object(*it);
    if (message && json_text(*message, "type") == type) return message;
  }
  return std::nullopt;
}

TEST(Dispatch, DeleteProfileThatLeavesAFileSaysSo) {
  Shown h;
  // A folder where the profile file should be cannot be removed as a file.
  h.write("profiles/main.json/keep", "{}");
  h.write("profiles/main.json.bak", "{}");
  h.page(R"({"type":"deleteProfile","id":"main"})");
  EXPECT_TRUE(h.exists("profiles/main.json/keep"));
  EXPECT_FALSE(h.exists("profiles/main.json.bak"));  // the other file still goes
  auto answer = last_posted(h, "deleteFailed");
  ASSERT_TRUE(answer);
  EXPECT_EQ(json_text(*answer, "id"), "main");
  // Compared as paths, not as text, so the way the separators are written does not matter.
  EXPECT_EQ(path_from_text(json_text(*answer, "path")), h.data() / "profiles" / "main.json");
  EXPECT_FALSE(json_text(*answer, "error").empty());

  // Files already gone are no failure: nothing is posted.
  h.desktop.posted_json.clear();
  h.page(R"({"type":"deleteProfile","id":"other"})");
  // The list was cleared first; otherwise the answer about "main" would still be found here.
  EXPECT_FALSE(last_posted(h, "deleteFailed"));
}

// An address opens if it stays below the API base once its dot segments are resolved, or if it
// equals a fixed link to the letter. The slash after the base counts: the bare base and base +
// "x/y" are both refused. "/x/../help" resolves to "/help" and opens, while "/x/../../tl2/y"
// climbs one level too far. "%2e" counts as a dot and a backslash as a slash.
TEST(Dispatch, OpenUrlAllowList) {
  Shown h;
  const std::string api(ApiBaseDefault);
  struct Case {
    std::string url;
    bool opened;
  };
  const std::vector<Case> cases = {
      {api + "/x", true},
      {api + "/", true},
      {api, false},
      {api + "x/y", false},
      {std::string(FIXED_LINKS[0]), true},
      {std::string(FIXED_LINKS[4]), true},
      {std::string(FIXED_LINKS[1]) + "/", false},
      {"https://evil.example/", false},
      {"", false},
      // Checked as an address, not as text: dot segments that leave the API's path, and control
      // characters a browser would drop, are refused; what stays inside still opens.
      {api + "/../../x", false},
      {api + "/..", false},
      {api + "/x/../../tl2/y", false},
      {api + "/%2e%2e/%2E%2e/x", false},
      {api + "/.%2e/x", false},
      {api + "/..\\..\\x", false},
      {api + "/x\n/../../../y", false},
      {api + "/help\n", false},
      {api + "/help\t?q", false},
      {api + "/x\x7f", false},
      {api + "/x/../help?lang=es", true},
      {api + "/./help#top", true},
      {api + "/help?next=/../../x", true},  // the query is no path
      {std::string(FIXED_LINKS[0]) + "\n", false},
  };
  for (const auto& c : cases) {
    h.desktop.opened.clear();
    // Built as a Json object because some addresses hold line breaks, tabs or backslashes, which
    // need escaping inside a JSON string.
    h.page(Json::object({{"type", "openUrl"}, {"url", c.url}}).dump());
    // An accepted address is handed on exactly as received, with its dot segments still in it.
    EXPECT_EQ(h.desktop.opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
  h.desktop.opened.clear();
  h.page(R"({"type":"openData"})");
  EXPECT_EQ(h.desktop.opened, std::vector<std::string>{h.data().string()});
}

// Anything but the boolean true switches autostart off; the string "true" and a missing "on" are
// not ignored.
TEST(Dispatch, AutostartOnlyForTrue) {
  Shown h;
  const ShellFolders& shell = h.shell.folders();
  h.page(R"({"type":"autostart","on":true})");
  EXPECT_TRUE(autostart_enabled(shell));
  h.page(R"({"type":"autostart","on":"true"})");
  EXPECT_FALSE(autostart_enabled(shell));
  // Switched on again first, so that the message without "on" has something to switch off.
  h.page(R"({"type":"autostart","on":true})");
  h.page(R"({"type":"autostart"})");
  EXPECT_FALSE(autostart_enabled(shell));
}

TEST(Dispatch, AutostartAnswersWithTheStateInForce) {
  Shown h;
  h.page(R"({"type":"autostart","on":true})");
  auto answer = last_posted(h, "autostart");
  ASSERT_TRUE(answer);
  // Compared as a whole object, so a success must not carry an "error" member.
  EXPECT_EQ(*answer, Json::object({{"type", "autostart"}, {"on", true}}));
  h.page(R"({"type":"autostart","on":false})");
  answer = last_posted(h, "autostart");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Json::object({{"type", "autostart"}, {"on", false}}));
#if !defined(_WIN32)
  // The autostart folder cannot be made: the page hears "off" and why.
  std::filesystem::remove(h.shell.folders().autostart);  // empty again after "off"
  test::write_file(h.shell.folders().autostart, "not a folder");
  h.page(R"({"type":"autostart","on":true})");
  answer = last_posted(h, "autostart");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(json_member(*answer, "on")->get<bool>());
  EXPECT_FALSE(json_text(*answer, "error").empty());
#endif
}

struct ThemeFixture : Shown {
  // Takes the members as JSON text without the outer braces; the type is put in front of them.
  void theme(const std::string& members) { page(R"({"type":"theme",)" + members + "}"); }
};

TEST(Dispatch, ThemeAppliesAndStoresAsReceived) {
  ThemeFixture h;
  h.theme(R"("color":"#ABC","dark":true,"accent":" #112233 ","on":"#000")");
  // "#ABC" is widened to AABBCC, the spaces around the accent are ignored, and the missing accent2
  // takes the accent's value.
  EXPECT_EQ(h.state().theme_colors, (ThemeColors{0xAABBCC, 0x112233, 0x112233, 0x000000, true}));
  // The file keeps the texts as they came, spaces included, in the order color, dark, accent, on,
  // accent2. That differs from ThemeColors, where accent2 stands before on and dark comes last.
  EXPECT_EQ(h.read("theme.txt"), "#ABC,1, #112233 ,#000, #112233 ");
  EXPECT_EQ(h.desktop.webview_background, 0xAABBCCu);
  EXPECT_EQ(h.desktop.window_background, 0xAABBCCu);
  EXPECT_TRUE(h.desktop.title_dark);
  EXPECT_EQ(h.desktop.title_caption, 0xAABBCCu);

  h.theme(R"("color":"#000000","dark":"true","accent":"#111111","accent2":"#222222","on":"#333333")");
  // Only the boolean true means dark: the string "true" gives false here and 0 in the file.
  EXPECT_EQ(h.state().theme_colors, (ThemeColors{0, 0x111111, 0x222222, 0x333333, false}));
  EXPECT_EQ(h.read("theme.txt"), "#000000,0,#111111,#333333,#222222");
}

// One bad member rejects the whole theme, so good colors beside it are not applied either. An
// accent2 of null is an error, whereas a missing one is filled in from the accent.
TEST(Dispatch, InvalidThemeChangesNothing) {
  ThemeFixture h;
  const std::vector<std::string> bad = {
      R"("color":"#12345","accent":"#111","on":"#222")",
      R"("color":"#123","accent":"red","on":"#222")",
      R"("color":"#123","accent":"#111","accent2":null,"on":"#222")",
      R"("color":"#123","accent":"#111","on":7)",
      R"("accent":"#111","on":"#222")",
  };
  const ThemeColors before = h.state().theme_colors;
  const size_t calls = h.desktop.calls.size();
  for (const auto& m : bad) h.theme(m);
  EXPECT_EQ(h.state().theme_colors, before);
  EXPECT_EQ(h.desktop.calls.size(), calls);
  EXPECT_FALSE(h.exists("theme.txt"));
}

TEST(Dispatch, ThemeInShotModeStillWritesTheFile) {
  // Uses the plain harness because Shown has already started the program without the --shot
  // argument.
  AppHarness h;
  ASSERT_TRUE(h.start({"--shot", (h.dir / "s.png").string()}).run_loop);
  h.finish_webview();
  std::filesystem::create_directories(h.dir / "program");
  test::write_file(h.dir / "program" / "installed.txt", "");
  h.page(R"({"type":"theme","color":"#000","accent":"#111","on":"#222"})");
  EXPECT_EQ(h.read("theme.txt"), "#000,0,#111,#222,#111");
  // Shortcut icons are left alone in shot mode: no icon file appears.
  for (auto& e : std::filesystem::directory_iterator(h.data()))
    EXPECT_FALSE(e.path().extension() == ".ico") << e.path();
}

TEST(Presence, ActivityCases) {
  // Pictures are accepted by this origin alone; they need not lie under the API path that is
  // passed in.
  const std::string origin = "https://api.tarvelle.invalid";
  const std::string api = origin + "/api/tl";
  struct Case {
    const char* name;
    std::string presence;
    std::string activity;
  };
  const std::string t200(200, 'x');
  // The expected texts are exact, down to the order of members. A start of 1999 ms becomes 1999 /
  // 1000 = 1 second, while zero or less leaves "timestamps" out. A foreign large picture also
  // drops the small one, even if that one is ours. The look-alike host begins with the same
  // characters as the origin, so a plain prefix test without the following slash would let it
  // through.
  const std::vector<Case> cases = {
      {"empty", "{}", R"({"details":" ","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
      {"one character", R"({"details":"a","state":"ab"})",
       R"({"details":"a ","state":"ab","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
      {"long text", R"({"details":")" + t200 + R"("})",
       R"({"details":")" + std::string(120, 'x') + R"(","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
      {"start in seconds", R"({"start":1999})",
       R"({"details":" ","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"},"timestamps":{"start":1}})"},
      {"start zero", R"({"start":0})", R"({"details":" ","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
      {"start negative", R"({"start":-5})", R"({"details":" ","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
      {"own pictures", R"({"image":")" + origin + R"(/i.png","small":")" + origin + R"(/s.png","hover":"Hi"})",
       R"({"details":" ","state":" ","assets":{"large_image":")" + origin + R"(/i.png","large_text":"Hi","small_image":")" +
           origin + R"(/s.png","small_text":"Tarvelle"}})"},
      {"foreign large picture", R"({"image":"https://evil.example/i.png","small":")" + origin + R"(/s.png"})",
       R"({"details":" ","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
      {"look-alike host", R"({"image":")" + origin + R"(.evil.example/i.png"})",
       R"({"details":" ","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = parse_object(c.presence);
    ASSERT_TRUE(p);
    EXPECT_EQ(build_activity(api, *p), c.activity);
  }
}

// A text of one code point is padded with a space to two, and an empty one becomes a single space.
// "é" is two bytes in UTF-8 but still gets the padding, so bytes are not what is counted.
TEST(Presence, ClipCountsCodePoints) {
  EXPECT_EQ(clip_presence_text(""), " ");
  EXPECT_EQ(clip_presence_text("é"), "é ");
  EXPECT_EQ(clip_presence_text("😀😀"), "😀😀");
  std::string emoji;
  for (int i = 0; i < 130; ++i) emoji += "😀";
  // 120 emoji of 4 bytes each, 480 of the 520 bytes; the cut never falls inside a character.
  EXPECT_EQ(clip_presence_text(emoji), emoji.substr(0, 120 * 4));
}

TEST(Presence, MessageSetsOrClears) {
  Shown h;
  h.page(R"({"type":"presence","presence":{"details":"Ana"}})");
  EXPECT_EQ(h.state().presence.wanted_app_id(), DiscordAppId);
  EXPECT_EQ(h.state().presence.wanted_activity(),
            R"({"details":"Ana","state":" ","assets":{"large_image":"logo","large_text":"Tarvelle"}})");
  for (const char* m : {R"({"type":"presence","presence":null})", R"({"type":"presence"})",
                        R"({"type":"presence","presence":"x"})"}) {
    // An empty object still sets an activity. It is sent before each case so that there is
    // something to clear; otherwise the second and third cases would pass on what the first one
    // left.
    h.page(R"({"type":"presence","presence":{}})");
    h.page(m);
    EXPECT_EQ(h.state().presence.wanted_activity(), std::nullopt) << m;
  }
}

}  // namespace
}  // namespace tarvelle
