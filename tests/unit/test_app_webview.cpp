#include <gtest/gtest.h>

#include "data/config.h"
#include "app/startup_script.h"
#include "app/webview_host.h"
#include "data/store.h"
#include "app_harness.h"

namespace tarvelle {
namespace {

using test::AppHarness;

TEST(WebView, SetUpRegistersTheScriptThenNavigates) {
  AppHarness h;
  h.write("theme.txt", "#102030,1,#f6d743,#1b1606");
  ASSERT_TRUE(h.start().run_loop);
  ASSERT_TRUE(h.state().webview_active);
  EXPECT_FALSE(h.state().webview_ready);
  EXPECT_FALSE(post_to_ui(h.state(), Json::object({{"type", "x"}})));  // not set up yet
  h.app->on_webview_started(1, {});
  EXPECT_TRUE(h.state().webview_ready);
  EXPECT_EQ(h.desktop.webview_background, 0x102030u);
  ASSERT_EQ(h.desktop.added_scripts.size(), 1u);
  EXPECT_TRUE(h.desktop.navigations.empty());  // only once the registration is confirmed
  EXPECT_EQ(h.desktop.webview_focus_calls, 1);
  EXPECT_FALSE(h.desktop.timers.contains(TIMER_SHOT_EVAL));
  h.app->on_startup_script_added(1, true, "s1");
  EXPECT_EQ(h.state().startup_script_id, "s1");
  EXPECT_EQ(h.desktop.navigations, std::vector<std::string>{std::string(UiScheme) + "://app.tarvelle.invalid/index.html"});
  EXPECT_TRUE(post_to_ui(h.state(), Json::object({{"type", "pause"}})));
  EXPECT_EQ(h.desktop.posted_json.back(), R"({"type":"pause"})");
}

TEST(WebView, StaleCompletionAfterAHideIsDiscardedSilently) {
  AppHarness h;
  ASSERT_TRUE(h.start().run_loop);
  h.app->on_close_requested();  // hidden while the start is under way
  h.app->on_webview_started(1, {});
  EXPECT_EQ(h.desktop.discarded, std::vector<uint32_t>{1});
  EXPECT_FALSE(h.state().webview_ready);
  EXPECT_TRUE(h.desktop.added_scripts.empty());
  h.app->on_webview_started(1, fail_with("start the web view", "late failure"));
  EXPECT_TRUE(h.desktop.message_boxes.empty());

  // The next show starts generation 2, which completes normally; a late script of 1 is dropped.
  h.app->on_show_requested();
  h.app->on_webview_started(2, {});
  h.app->on_startup_script_added(1, true, "old");
  EXPECT_TRUE(h.desktop.navigations.empty());
  h.app->on_startup_script_added(2, true, "s2");
  EXPECT_EQ(h.desktop.navigations.size(), 1u);
  EXPECT_EQ(h.state().startup_script_id, "s2");
}

TEST(WebView, FailureShowsTheBoxInTheInterfaceLanguage) {
  struct Case {
    const char* lang;
    const char* sentence;
    const char* words;  // left on the window's background, above the link
  };
#if defined(_WIN32)
  const std::string link = "https://developer.microsoft.com/microsoft-edge/webview2/";
  const Case cases[] = {
      {"es", "No se pudo abrir la interfaz. ¿Está instalado Microsoft Edge WebView2?",
       "La interfaz necesita Microsoft Edge WebView2 Runtime, que falta en este equipo. Se descarga gratis aquí:"},
      {"en", "Could not open the interface. Is Microsoft Edge WebView2 installed?",
       "The interface needs the Microsoft Edge WebView2 Runtime, which this computer lacks. It is free to download here:"},
  };
#else
  const std::string link;
  const Case cases[] = {
      {"es", "No se pudo abrir la interfaz. ¿Está instalado WebKitGTK?",
       "La interfaz necesita WebKitGTK (el paquete libwebkit2gtk-4.1-0)."},
      {"en", "Could not open the interface. Is WebKitGTK installed?",
       "The interface needs WebKitGTK (the package libwebkit2gtk-4.1-0)."},
  };
#endif
  for (const auto& c : cases) {
    AppHarness h;
    h.write("app.json", std::string(R"({"lang":")") + c.lang + "\"}");
    h.desktop.webview_start_fails = true;
    ASSERT_TRUE(h.start().run_loop);
    ASSERT_EQ(h.desktop.message_boxes.size(), 1u);
    EXPECT_EQ(h.desktop.message_boxes[0].title, "Tarvelle");
    EXPECT_EQ(h.desktop.message_boxes[0].text, std::string(c.sentence) + "\n\nno web engine");
    EXPECT_FALSE(h.state().webview_active);
    EXPECT_TRUE(h.desktop.visible);  // the window stays, without a page, and says what is missing
    EXPECT_EQ(h.desktop.placeholder, std::make_pair(std::string(c.words), link));
    // The next show tries again.
    h.app->on_tray(TrayMouse::LeftClick);
    EXPECT_EQ(h.desktop.count("webview_start"), 2u);
    EXPECT_EQ(h.desktop.message_boxes.size(), 2u);
    // A view that starts takes the words away.
    h.desktop.webview_start_fails = false;
    h.app->on_close_requested();
    h.app->on_tray(TrayMouse::LeftClick);
    h.finish_webview();
    EXPECT_TRUE(h.state().webview_ready);
    EXPECT_EQ(h.desktop.placeholder, std::make_pair(std::string(), std::string()));
  }
  // A failure reported by the completion.
  AppHarness h;
  ASSERT_TRUE(h.start().run_loop);
  h.app->on_webview_started(1, fail_with("start the web view", "engine crashed"));
  ASSERT_EQ(h.desktop.message_boxes.size(), 1u);
  EXPECT_TRUE(h.desktop.message_boxes[0].text.ends_with("\n\nengine crashed"));
  EXPECT_FALSE(h.state().webview_active);
  EXPECT_FALSE(h.desktop.placeholder.first.empty());
}

TEST(WebView, RefusedScriptFailsTheSetUpButNotAReload) {
  AppHarness h;
  h.desktop.add_script_fails = true;
  ASSERT_TRUE(h.start().run_loop);
  h.app->on_webview_started(1, {});
  ASSERT_EQ(h.desktop.message_boxes.size(), 1u);
  EXPECT_TRUE(h.desktop.message_boxes[0].text.ends_with("\n\nscript refused"));
  EXPECT_FALSE(h.state().webview_active);
  EXPECT_EQ(h.desktop.webview_focus_calls, 0);

  h.desktop.add_script_fails = false;
  h.app->on_show_requested();
  h.finish_webview();
  h.desktop.add_script_fails = true;
  h.page(R"({"type":"reload"})");
  EXPECT_EQ(h.desktop.message_boxes.size(), 1u);
  EXPECT_TRUE(h.state().webview_ready);
  EXPECT_EQ(h.desktop.reloads, 0);
}

// A loss counts only for the current generation: 7 is ignored, 1 is acted on. The window is hidden
// but not destroyed, so the program lives on in the tray and a click starts generation 2.
TEST(WebView, LostViewIsLikeAHide) {
  AppHarness h;
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  h.app->on_webview_lost(7);  // not ours
  EXPECT_TRUE(h.state().webview_ready);
  h.app->on_webview_lost(1);
  EXPECT_FALSE(h.state().webview_active);
  EXPECT_FALSE(h.state().webview_ready);
  EXPECT_FALSE(h.desktop.visible);
  EXPECT_FALSE(h.desktop.destroyed);
  h.app->on_tray(TrayMouse::LeftClick);
  EXPECT_TRUE(h.desktop.called("webview_start 2"));
}

// Started hidden, the program has no view, so window events must not reach one. A minimized window
// is not fitted either.
TEST(WebView, MoveFocusAndResizeOnlyWithAView) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  h.app->on_window_moved_or_resized();
  h.app->on_window_focused();
  EXPECT_FALSE(h.desktop.called("webview_fit"));
  EXPECT_FALSE(h.desktop.called("webview_focus"));
  h.app->on_show_requested();
  h.finish_webview();
  // The set-up may have fitted the view already, so the count is relative.
  size_t fits = h.desktop.count("webview_fit");
  h.app->on_window_moved_or_resized();
  EXPECT_EQ(h.desktop.count("webview_fit"), fits + 1);
  h.desktop.minimized = true;
  h.app->on_window_moved_or_resized();
  EXPECT_EQ(h.desktop.count("webview_fit"), fits + 1);
  h.app->on_window_focused();
  // One call comes from the set-up and one from the focus event above.
  EXPECT_EQ(h.desktop.webview_focus_calls, 2);
}

// openData serves as a probe because its effect shows at once in the desktop's list. The source
// must begin with the page's scheme and host followed by a slash. Without that slash,
// "app.tarvelle.invalid.evil.example" would match as well, and so the bare host without a path is
// refused too. The last five rows come from the right page but are no JSON object.
TEST(PageMessages, OnlyObjectsFromTheOwnPageInTheMainFrame) {
  AppHarness h;
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  const std::string own = page_address();
  struct Case {
    std::string json, source;
    bool main_frame;
    bool opened;
  };
  const std::string open = R"({"type":"openData"})";
  const std::vector<Case> cases = {
      {open, own, true, true},
      {open, std::string(UiScheme) + "://app.tarvelle.invalid/sub/page.html", true, true},
      {open, own, false, false},                                                  // a frame
      {open, "https://evil.example/index.html", true, false},                     // another site
      {open, std::string(UiScheme) + "://app.tarvelle.invalid.evil.example/", true, false},
      {open, std::string(UiScheme) + "://app.tarvelle.invalid", true, false},
      {open, "", true, false},
      {R"("openData")", own, true, false},
      {R"([{"type":"openData"}])", own, true, false},
      {"42", own, true, false},
      {"{", own, true, false},
      {"", own, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json + " from " + c.source);
    // Cleared for each row, so that an earlier accepted message is not counted again.
    h.desktop.opened.clear();
    h.app->on_page_message(PageMessage{c.json, c.source, c.main_frame, std::nullopt});
    EXPECT_EQ(h.desktop.opened.size(), c.opened ? 1u : 0u);
  }
}

// A document can travel beside the message instead of as an escaped string in its "json" field. It
// is then written to disk without being parsed and printed again, which would for example turn
// 1.50 into 1.5. The message itself still carries the rest, such as the run.
TEST(PageMessages, ADocumentBesideTheMessageIsStoredAsItCame) {
  AppHarness h;
  h.write("app.json", R"({"current":"main","lang":"en"})");
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  // Bytes a JSON round trip would change: spacing, a raw line break, U+2028, escapes kept.
  const std::string text = "{ \"a\" : \"x\\u0041\u2028\",\n \"n\": 1.50 }";
  h.app->on_page_message(PageMessage{R"({"type":"save","id":"main","run":{"name":"Ana","start":5,"base":0}})",
                                     page_address(), true, text});
  EXPECT_EQ(h.read("profiles/main.json"), text);
  ASSERT_TRUE(h.state().running_timer);
  EXPECT_EQ(h.state().running_timer->label, "Ana");
  // app.json travels the same way; the settings are applied from it.
  h.app->on_page_message(PageMessage{R"({"type":"saveApp"})", page_address(), true, R"({"lang":"es","tray":false})"});
  EXPECT_EQ(h.read("app.json"), R"({"lang":"es","tray":false})");
  EXPECT_FALSE(h.state().keep_in_tray);
  // From a frame, with a document or not, nothing is stored.
  h.app->on_page_message(PageMessage{R"({"type":"save","id":"framed"})", page_address(), false, std::string("{}")});
  EXPECT_FALSE(h.exists("profiles/framed.json"));
}

// The host's facts with no update check done yet and the build's placeholder update server;
// `more` are the members between away and those.
constexpr std::string_view NO_CHECK_YET = R"("updateCheck":{"lastOk":null,"lastFailed":null})";
std::string expected_host(const std::string& autostart, const std::string& update, const std::string& more = "") {
  return R"({"autostart":)" + autostart + R"(,"api":")" + std::string(ApiBaseDefault) + R"(","discordId":")" +
         std::string(DiscordAppId) + R"(","version":"1.0.5","update":)" + update +
         R"(,"away":{"idle":true,"lock":true,"sleep":true},"systemLang":"es",)" + more + R"("updatesSetUp":false,)" +
         std::string(NO_CHECK_YET) + "}";
}

// The wall clock set while the window was closed to the tray, the window opened again before
// the next minute tick: the page reads the run's start moved with the clock, and a stop made
// by the host with the page open still records the length the boot clock measured.
TEST(StartupScript, AClockSetWhileTheWindowWasAwayReachesThePageFirst) {
  constexpr int64_t MINUTE = 60000;
  const int64_t shifts[] = {-120 * MINUTE, -10 * MINUTE, 3 * MINUTE, 10 * MINUTE};
  for (int64_t shift : shifts) {
    SCOPED_TRACE(shift);
    AppHarness h;
    const int64_t start = h.clock.now - 30000;
    h.write("app.json", R"({"current":"main","lang":"en"})");
    h.write("profiles/main.json", R"({"running":{"id":"c1","start":)" + std::to_string(start) +
                                      R"(},"commissions":[{"id":"c1","client":"Ana","sessions":[]}]})");
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    h.clock.advance(15000);
    h.clock.set_wall(h.clock.now + shift);
    h.app->on_tray(TrayMouse::LeftClick);
    h.finish_webview();
    const std::string& script = h.desktop.added_scripts.back().text;
    const size_t at = script.find("window.__DATA__=") + 16;
    auto data = *parse_object(script.substr(at, script.find(";window.__HOST__=") - at));
    EXPECT_EQ(json_int(data["running"], "start"), start + shift);
    EXPECT_EQ(json_int((*parse_object(h.read("profiles/main.json")))["running"], "start"), start + shift);

    // Set again with the page open, then quit before a tick: the stop keeps the true length.
    h.clock.advance(10000);
    h.clock.set_wall(h.clock.now - shift);
    h.app->on_session_ending();
    auto doc = *parse_object(h.read("profiles/main.json"));
    const Json& session = doc["commissions"][0]["sessions"][0];
    EXPECT_EQ(json_int(session, "end") - json_int(session, "start"), 55000);
    EXPECT_EQ(json_int(session, "end"), h.clock.now);
  }
}

// No profile is current here, so __DATA__ is null while __APP__ holds app.json as written.
TEST(StartupScript, ExactTextOfTheExample) {
  AppHarness h;
  h.write("app.json", R"({"lang":"en"})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  EXPECT_EQ(build_startup_script(h.state()),
            R"(window.__APP__={"lang":"en"};window.__DATA__=null;window.__HOST__=)" + expected_host("false", "null") + ";");
}

TEST(StartupScript, DocumentsAndHostFacts) {
  AppHarness h;
  // U+2028 inside a string, indentation and line breaks kept byte for byte.
  const std::string doc = "{\n  \"note\": \"a\u2028b\u2029c\",\n\t\"n\": 1\n}\n";
  const std::string escaped = "{\n  \"note\": \"a\\u2028b\\u2029c\",\n\t\"n\": 1\n}\n";
  h.write("app.json", R"({"current":"main"})");
  h.write("profiles/main.json", doc);
  EXPECT_TRUE(set_autostart(h.shell.folders(), h.env().program_file, true));
  ASSERT_TRUE(h.start({"--hidden", "--api", "http://127.0.0.1:1/a\"b\\c\x01/é"}).run_loop);
  h.state().pending_update = UpdateInfo{"1.0.6", "u", std::string(64, 'a')};
  h.desktop.away = AwaySupport{.idle = true, .idle_return = true, .lock = false, .sleep = true};
  const std::string script = build_startup_script(h.state());
  EXPECT_EQ(script, R"(window.__APP__={"current":"main"};window.__DATA__=)" + escaped +
                        R"(;window.__HOST__={"autostart":true,"api":"http://127.0.0.1:1/a\"b\\c\u0001/é","discordId":")" +
                        std::string(DiscordAppId) +
                        R"(","version":"1.0.5","update":"1.0.6","away":{"idle":true,"lock":false,"sleep":true},"systemLang":"es",)" +
                        std::string(NO_CHECK_YET) + "};");
}

TEST(StartupScript, ABuildWithoutSelfUpdateSaysSo) {
  AppHarness h;
  h.write("app.json", R"({"lang":"en"})");
  h.make();
  h.state().env.self_update = false;
  ASSERT_TRUE(h.app->startup({"--hidden"}).run_loop);
  std::string host = expected_host("false", "null", R"("selfUpdate":false,)");
  EXPECT_EQ(build_startup_script(h.state()),
            R"(window.__APP__={"lang":"en"};window.__DATA__=null;window.__HOST__=)" + host + ";");
}

// An array is valid JSON but no settings object, so it becomes null just like the data of a
// profile that has no file.
TEST(StartupScript, MissingOrArrayDocumentsAreNull) {
  AppHarness h;
  h.write("app.json", "[1,2]");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  h.state().current_profile = "nobody";
  EXPECT_TRUE(build_startup_script(h.state()).starts_with("window.__APP__=null;window.__DATA__=null;window.__HOST__="));
}

// A reload removes the registered script and adds one built from the documents as they are now, so
// the save just before it shows up as "v":2. The page reloads only after the confirmation; any
// earlier it could start without its data.
TEST(StartupScript, ReloadReplacesTheRegisteredScript) {
  AppHarness h;
  h.write("app.json", R"({"current":"main"})");
  h.write("profiles/main.json", R"({"v":1})");
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  ASSERT_EQ(h.state().startup_script_id, "script-1");
  h.page(R"({"type":"save","id":"main","json":"{\"v\":2}"})");
  h.page(R"({"type":"reload"})");
  EXPECT_EQ(h.desktop.removed_scripts, std::vector<std::string>{"script-1"});
  ASSERT_EQ(h.desktop.added_scripts.size(), 2u);
  EXPECT_NE(h.desktop.added_scripts[1].text.find(R"(window.__DATA__={"v":2};)"), std::string::npos);
  EXPECT_EQ(h.desktop.reloads, 0);
  h.app->on_startup_script_added(1, true, "script-2");
  EXPECT_EQ(h.desktop.reloads, 1);
  EXPECT_EQ(h.state().startup_script_id, "script-2");
  // A failed registration leaves the page as it is.
  h.page(R"({"type":"reload"})");
  h.app->on_startup_script_added(1, false, "");
  EXPECT_EQ(h.desktop.reloads, 1);
}

TEST(StartupScript, OverlappingRegistrationsKeepOneScript) {
  AppHarness h;
  ASSERT_TRUE(h.start().run_loop);
  h.app->on_webview_started(1, {});
  h.page(R"({"type":"reload"})");  // before the first registration is confirmed
  h.app->on_startup_script_added(1, true, "a");
  h.app->on_startup_script_added(1, true, "b");
  EXPECT_EQ(h.desktop.navigations.size(), 1u);
  EXPECT_EQ(h.desktop.reloads, 1);
  EXPECT_EQ(h.desktop.removed_scripts, std::vector<std::string>{"a"});
  EXPECT_EQ(h.state().startup_script_id, "b");
}

}  // namespace
}  // namespace tarvelle
