// The page's documents on real files: a save that fails is said, never taken for a success;
// a damaged document is kept; what stands in a stored file's place never hangs the program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/running_timer.h"
#include "app/tray.h"
#include "app/window.h"
#include "app_harness.h"
#include "special_files.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using test::AppHarness;

constexpr const char* RUNNING_DOC =
    R"({"running":{"id":"c1","start":1741337000000},"commissions":[{"id":"c1","client":"Ana","sessions":[]}]})";

Json last_post(const AppHarness& h) {
  return h.desktop.posted_json.empty() ? Json() : *parse_object(h.desktop.posted_json.back());
}

std::string save_message(const std::string& id, const std::string& json) {
  return to_json_text(Json::object({{"type", "save"}, {"id", id}, {"json", json}}));
}

// The data folder on a tmpfs of 256 KiB that the test fills and frees.
struct OnSmallDisk : AppHarness {
  test::SmallDisk disk{data(), 256 * 1024};
};

TEST(FullDisk, ThePageIsToldTheOldFileStaysAndALaterSaveSucceeds) {
  OnSmallDisk h;
  if (!h.disk.mounted()) GTEST_SKIP() << h.disk.why();
  h.write("app.json", R"({"current":"main","lang":"en"})");
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  h.page(save_message("main", R"({"v":1})"));
  EXPECT_EQ(last_post(h), Json::parse(R"({"type":"saved","doc":"profile","id":"main"})"));

  h.disk.fill();
  const std::string big = R"({"v":2,"notes":")" + std::string(64 * 1024, 'n') + R"("})";
  h.page(save_message("main", big));
  Json failed = last_post(h);
  EXPECT_EQ(failed["type"], "saveFailed");
  EXPECT_EQ(failed["doc"], "profile");
  EXPECT_EQ(failed["id"], "main");
  EXPECT_EQ(failed["error"], "No space left on device");
  EXPECT_EQ(failed["full"], true);
  EXPECT_EQ(h.read("profiles/main.json"), R"({"v":1})");
  h.page(R"({"type":"saveApp","json":")" + std::string(8192, 'a') + R"("})");
  EXPECT_EQ(last_post(h)["doc"], "app");
  EXPECT_EQ(h.read("app.json"), R"({"current":"main","lang":"en"})");
  EXPECT_TRUE(h.desktop.notices.empty()) << "the page says it; no notice besides";

  h.disk.free();
  h.page(save_message("main", big));
  EXPECT_EQ(last_post(h), Json::parse(R"({"type":"saved","doc":"profile","id":"main"})"));
  EXPECT_EQ(h.read("profiles/main.json"), big);
  EXPECT_EQ(h.read("profiles/main.json.bak"), R"({"v":1})");
}

TEST(FullDisk, AStopThatCannotBeStoredKeepsTheRunUntilTheNextStart) {
  OnSmallDisk h;
  if (!h.disk.mounted()) GTEST_SKIP() << h.disk.why();
  h.write("app.json", R"({"current":"main","lang":"en","tray":true})");
  h.write("profiles/main.json", RUNNING_DOC);
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  ASSERT_TRUE(h.state().running_timer);
  h.disk.fill();

  // Paused from the tray with no page to ask: not stored, so the timer goes on and the user is told.
  h.clock.advance(60000);
  h.app->on_tray_menu_command(TRAY_CMD_PAUSE);
  EXPECT_TRUE(h.state().running_timer);
  ASSERT_EQ(h.desktop.notices.size(), 1u);
  EXPECT_EQ(h.desktop.notices[0].title, "Tarvelle: not saved");
  EXPECT_NE(h.desktop.notices[0].text.find("the disk is full"), std::string::npos) << h.desktop.notices[0].text;

  // Quitting cannot store the stop either: the run and its heartbeat (at the quit) stay.
  h.clock.advance(60000);
  const int64_t quit_at = h.clock.now;
  h.app->on_tray_menu_command(TRAY_CMD_QUIT);
  EXPECT_TRUE(h.desktop.destroyed);
  EXPECT_EQ(h.read("profiles/main.json"), RUNNING_DOC);
  EXPECT_EQ(h.read("beat.txt"), std::to_string(quit_at));

  // Space again, and a start ten minutes later ends the run at the quit.
  h.disk.free();
  h.clock.advance(600000);
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  auto doc = *parse_object(h.read("profiles/main.json"));
  EXPECT_TRUE(doc["running"].is_null());
  EXPECT_EQ(doc["commissions"][0]["sessions"], Json::parse(R"([{"start":1741337000000,"end":)" +
                                                           std::to_string(quit_at) + "}]"));
  EXPECT_FALSE(h.exists("beat.txt"));
}

TEST(FullDisk, AStalledRunIsStoppedOnceThereIsRoom) {
  OnSmallDisk h;
  if (!h.disk.mounted()) GTEST_SKIP() << h.disk.why();
  h.write("app.json", R"({"current":"main","lang":"en"})");
  h.write("profiles/main.json", RUNNING_DOC);
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  const int64_t beat = h.state().last_beat;
  h.disk.fill();
  h.clock.advance(20 * 60000);  // slept
  h.app->on_timer(TIMER_TICK);
  h.app->on_timer(TIMER_TICK);
  EXPECT_TRUE(h.state().running_timer);
  EXPECT_EQ(h.desktop.notices.size(), 1u) << "one notice for a run of failures";
  h.disk.free();
  h.app->on_timer(TIMER_TICK);
  EXPECT_FALSE(h.state().running_timer);
  auto doc = *parse_object(h.read("profiles/main.json"));
  EXPECT_EQ(doc["commissions"][0]["sessions"][0]["end"], beat);
}

#if !defined(_WIN32)  // NTFS has no FIFOs
// The program's whole round, with a FIFO in every place it writes in place and at each
// document's temporary file: nothing hangs, the documents are stored, nothing else is lost.
TEST(StoredFilePlaces, AFifoAnywhereNeverHangsTheProgram) {
  AppHarness h;
  h.write("app.json", R"({"current":"main","lang":"en"})");
  h.write("profiles/main.json", RUNNING_DOC);
  const std::vector<fs::path> fifos = {h.data() / "beat.txt",         h.data() / "theme.txt",
                                       h.data() / "window.txt",       h.data() / "tip.txt",
                                       h.data() / "app.json.tmp",     h.data() / "profiles" / "main.json.tmp"};
  for (const auto& fifo : fifos) test::make_special(test::Special::Fifo, fifo);
  ASSERT_TRUE(test::finishes_within(std::chrono::seconds(20), fifos, [&] {
    ASSERT_TRUE(h.start().run_loop);
    h.finish_webview();
    h.page(R"({"type":"theme","color":"#112233","accent":"#445566","on":"#000000"})");
    h.page(save_message("main", R"({"saved":1})"));
    h.page(R"({"type":"saveApp","json":"{\"current\":\"main\",\"lang\":\"es\"}"})");
    h.app->on_close_requested();  // hide: window.txt, and tip.txt's place is taken
    h.app->on_tray_menu_command(TRAY_CMD_QUIT);
  }));
  EXPECT_EQ(h.read("profiles/main.json"), R"({"saved":1})");
  EXPECT_EQ(h.read("profiles/main.json.bak"), RUNNING_DOC);
  EXPECT_EQ(h.read("app.json"), R"({"current":"main","lang":"es"})");
  EXPECT_EQ(h.read("app.json.bak"), R"({"current":"main","lang":"en"})");
  EXPECT_EQ(h.state().theme_colors.background, 0x112233u);
  for (const auto& name : {"theme.txt", "window.txt", "tip.txt"})
    EXPECT_TRUE(fs::is_fifo(h.data() / name)) << name << " is left as it was";
  EXPECT_FALSE(fs::exists(h.data() / "beat.txt")) << "removed when the run ended, as beat.txt always is";
  EXPECT_FALSE(fs::exists(h.data() / "app.json.tmp"));
}

#endif

// app.json missing after a save cut short: the page's app document and the host's reading of it
// (which profile is current) are the same version, so the profile is handed over too.
TEST(CutSave, TheAppDocumentsRecoveryNeverHidesTheProfile) {
  const std::string profile = R"({"commissions":[{"id":"c1"}]})";
  struct Case {
    const char* label;
    bool with_new_version;
    std::string app;
  } cases[] = {
      {"only the backup", false, R"({"current":"main","lang":"en"})"},
      {"the backup and a newer whole version", true, R"({"current":"main","lang":"es"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AppHarness h;
    h.write("profiles/main.json", profile);
    h.write("app.json.bak", R"({"current":"main","lang":"en"})");
    fs::last_write_time(h.data() / "app.json.bak", fs::file_time_type::clock::now() - std::chrono::minutes(5));
    if (c.with_new_version) h.write("app.json.tmp", R"({"current":"main","lang":"es"})");
    ASSERT_TRUE(h.start().run_loop);
    h.finish_webview();
    const std::string& script = h.desktop.added_scripts.back().text;
    EXPECT_TRUE(script.starts_with("window.__APP__=" + c.app + ";window.__DATA__=" + profile + ";")) << script;
    EXPECT_EQ(h.state().lang, c.with_new_version ? "es" : "en");
  }
}

// Damaged, then two saves from the page: the damaged bytes survive, and the page names them.
TEST(DamagedProfile, IsKeptAndNamedToThePage) {
  AppHarness h;
  const std::string damaged = R"({"commissions":[{"id":"c1","title":"Portrait of a c)";
  h.write("app.json", R"({"current":"main","lang":"en"})");
  h.write("profiles/main.json", damaged);
  h.write("profiles/main.json.bak", "{\"comm");
  ASSERT_TRUE(h.start().run_loop);
  h.finish_webview();
  const std::string& script = h.desktop.added_scripts.back().text;
  EXPECT_NE(script.find("window.__DATA__=null;"), std::string::npos);
  const fs::path kept = h.data() / "profiles" / "main.damaged-20250307T090000.json";
  const fs::path kept_bak = h.data() / "profiles" / "main.damaged-20250307T090000-2.json";
  const std::string host = script.substr(script.find("window.__HOST__=") + 16);
  auto facts = *parse_object(host.substr(0, host.size() - 1));
  Json expected_damaged;
  expected_damaged["profile"]["file"] = "main.damaged-20250307T090000.json";
  expected_damaged["profile"]["folder"] = path_text(h.data() / "profiles");  // backslashes on Windows
  EXPECT_EQ(facts["damaged"], expected_damaged);

  h.page(save_message("main", R"({"first":1})"));
  h.page(save_message("main", R"({"second":2})"));
  EXPECT_EQ(h.read("profiles/main.json"), R"({"second":2})");
  EXPECT_EQ(test::read_file(kept), damaged);
  EXPECT_EQ(test::read_file(kept_bak), "{\"comm");

  // A reload of the page still names the kept file; nothing more is set aside.
  h.page(R"({"type":"reload"})");
  EXPECT_NE(h.desktop.added_scripts.back().text.find("main.damaged-20250307T090000.json"), std::string::npos);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(h.data() / "profiles")) ++files;
  EXPECT_EQ(files, 4u);  // main.json, its backup and the two kept files
}

// The main document damaged, its backup sound: the page opens the backup and is told so, with
// the backup's time, for the settings and for a profile alike.
TEST(DamagedProfile, ABackupOpenedInItsPlaceIsNamedWithItsTime) {
  struct Case {
    std::string key;
    std::string file;
    std::string kept;
    std::string global;
  } cases[] = {
      {"profile", "profiles/main.json", "main.damaged-20250307T090000.json", "window.__DATA__="},
      {"app", "app.json", "app.damaged-20250307T090000.json", "window.__APP__="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    AppHarness h;
    if (c.key != "app") h.write("app.json", R"({"current":"main","lang":"en"})");
    if (c.key == "app") h.write("app.json.bak", R"({"current":"main","lang":"en"})");
    h.write(c.file, "{\"cut");
    if (c.key == "profile") h.write(c.file + ".bak", R"({"commissions":[]})");
    const auto backup = h.data() / (c.file + ".bak");
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(1741336200000)));  // 2025-03-07 08:30 UTC
    fs::last_write_time(backup, when);
    ASSERT_TRUE(h.start().run_loop);
    h.finish_webview();
    const std::string& script = h.desktop.added_scripts.back().text;
    EXPECT_EQ(script.find(c.global + "null;"), std::string::npos) << "the backup is opened";
    const std::string host = script.substr(script.find("window.__HOST__=") + 16);
    auto facts = *parse_object(host.substr(0, host.size() - 1));
    EXPECT_EQ(json_text(facts["damaged"][c.key], "file"), c.kept);
    EXPECT_EQ(json_int(facts["damaged"][c.key], "previous"), 1741336200000);
  }
}

// A document nested deeper than the host reads (and the page can write back) is never handed
// to the page: it is kept aside like a damaged one and the page is told; one level less opens.
TEST(DamagedProfile, ADocumentNestedTooDeepIsKeptAside) {
  auto nested = [](size_t levels) {  // the object itself is the first level
    return "{\"deep\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  struct Case {
    size_t levels;
    bool opens;
  } cases[] = {{MAX_JSON_DEPTH, true}, {MAX_JSON_DEPTH + 1, false}, {50000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    AppHarness h;
    h.write("app.json", R"({"current":"main","lang":"en"})");
    h.write("profiles/main.json", nested(c.levels));
    ASSERT_TRUE(h.start().run_loop);
    h.finish_webview();
    const std::string& script = h.desktop.added_scripts.back().text;
    EXPECT_EQ(script.find("window.__DATA__=null;") == std::string::npos, c.opens);
    EXPECT_EQ(script.find("main.damaged-20250307T090000.json") == std::string::npos, c.opens);
    if (!c.opens) {
      EXPECT_EQ(test::read_file(h.data() / "profiles" / "main.damaged-20250307T090000.json"), nested(c.levels));
    }
  }
}

// A document damaged while the program runs is kept before the page's first save replaces it.
TEST(DamagedProfile, TheFirstReplaceOfARunKeepsIt) {
  AppHarness h;
  h.write("app.json", R"({"current":"main","lang":"en"})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  h.write("profiles/other.json", "{\"cut");
  h.page(save_message("other", R"({"new":1})"));
  EXPECT_EQ(test::read_file(h.data() / "profiles" / "other.damaged-20250307T090000.json"), "{\"cut");
  EXPECT_FALSE(h.exists("profiles/other.json.bak"));
}

}  // namespace
}  // namespace tarvelle
