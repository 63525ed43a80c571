/*
 * Checks how the program starts, from the command line to the first window, mostly with tables of
 * inputs and expected results. The functions for options, instance names, window sizes and the
 * failed-update marker are called directly. The start-up tests go through AppHarness: they write
 * files into its folders or set a role or a failure on its fake desktop, call start(), and then
 * read the result, the application state and the desktop's recorded calls. The preparation must
 * come before start(), which is what reads the files. Loops build a new harness per case so that
 * no state carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/config.h"
#include "app/startup.h"
#include "app/tray.h"
#include "app/updates.h"
#include "app_harness.h"

namespace tarvelle {
namespace {

using test::AppHarness;

// Expected paths are worked out against the current directory at run time, so the tests do not
// depend on where they are run.
std::string abs_of(const std::string& p) { return std::filesystem::absolute(p).string(); }

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  // Each case checks just the fields it is about, so a row needs no full set of options to compare
  // with.
  std::function<void(const StartupOptions&)> check;
};

TEST(StartupOptions, CommandLineRules) {
  // An option with a value takes the next argument, whatever it looks like. When it stands last,
  // the effect differs: --data and --api leave what was there, while --shot and --eval clear what
  // an earlier occurrence set.
  const std::vector<OptionCase> cases = {
      {"nothing", {}, [](const StartupOptions& o) {
         EXPECT_EQ(o.data_dir, "/base/Tarvelle");
         EXPECT_EQ(o.shot_delay, 2500u);
         EXPECT_FALSE(o.hidden);
         EXPECT_FALSE(o.shot_mode());
       }},
      {"hidden", {"--hidden"}, [](const StartupOptions& o) { EXPECT_TRUE(o.hidden); }},
      {"case matters", {"--Hidden", "--HIDDEN", "hidden"}, [](const StartupOptions& o) { EXPECT_FALSE(o.hidden); }},
      {"data made absolute, web view folder inside",
       {"--data", "rel/dir"},
       [](const StartupOptions& o) {
         EXPECT_EQ(o.data_dir.string(), abs_of("rel/dir"));
         // --data moves the web view folder along with it, away from the separate one the loop
         // below starts with.
         EXPECT_EQ(o.webview_data_dir, o.data_dir / "webview");
       }},
#if defined(_WIN32)
      {"data resolved as the system resolves paths",
       {"--data", "C:\\Users\\Ana\\..\\Bea\\.\\Tarvelle"},
       [](const StartupOptions& o) { EXPECT_EQ(o.data_dir.wstring(), L"C:\\Users\\Bea\\Tarvelle"); }},
#endif
      {"data last changes nothing", {"--data"}, [](const StartupOptions& o) {
         EXPECT_EQ(o.data_dir, "/base/Tarvelle");
         EXPECT_EQ(o.webview_data_dir, "/local/Tarvelle/webview");
       }},
      {"data takes --hidden as its folder",
       {"--data", "--hidden"},
       [](const StartupOptions& o) {
         EXPECT_EQ(o.data_dir.string(), abs_of("--hidden"));
         // The word was used up as the folder name, so it is not read a second time as a switch.
         EXPECT_FALSE(o.hidden);
       }},
      {"api unchanged", {"--api", "http://127.0.0.1:9/x"}, [](const StartupOptions& o) {
         EXPECT_EQ(o.api_base, "http://127.0.0.1:9/x");
       }},
      {"api last keeps default", {"--api"}, [](const StartupOptions& o) { EXPECT_EQ(o.api_base, "default-api"); }},
      {"shot absolute", {"--shot", "out.png"}, [](const StartupOptions& o) {
         // ASSERT leaves only this lambda, which is enough to keep the next line from
         // dereferencing an empty optional.
         ASSERT_TRUE(o.shot_path);
         EXPECT_EQ(*o.shot_path, abs_of("out.png"));
       }},
      {"shot last clears an earlier shot", {"--shot", "a.png", "--shot"}, [](const StartupOptions& o) {
         EXPECT_FALSE(o.shot_mode());
       }},
      {"eval last clears", {"--eval", "1+1", "--eval"}, [](const StartupOptions& o) { EXPECT_FALSE(o.eval_script); }},
      {"eval takes an option-like value", {"--eval", "--hidden"}, [](const StartupOptions& o) {
         EXPECT_EQ(o.eval_script, "--hidden");
         EXPECT_FALSE(o.hidden);
       }},
      {"later occurrence wins", {"--shot-delay", "10", "--shot-delay", "20"}, [](const StartupOptions& o) {
         EXPECT_EQ(o.shot_delay, 20u);
       }},
      {"delay plus", {"--shot-delay", "+750"}, [](const StartupOptions& o) { EXPECT_EQ(o.shot_delay, 750u); }},
      {"delay abc", {"--shot-delay", "abc"}, [](const StartupOptions& o) { EXPECT_EQ(o.shot_delay, 2500u); }},
      {"delay negative", {"--shot-delay", "-5"}, [](const StartupOptions& o) { EXPECT_EQ(o.shot_delay, 2500u); }},
      {"delay too big", {"--shot-delay", "4294967296"}, [](const StartupOptions& o) { EXPECT_EQ(o.shot_delay, 2500u); }},
      {"delay largest", {"--shot-delay", "4294967295"}, [](const StartupOptions& o) {
         // This is the largest 32-bit unsigned value. One more, in the row above, does not wrap to
         // 0 but leaves 2500.
         EXPECT_EQ(o.shot_delay, 4294967295u);
       }},
      {"delay empty or lone plus", {"--shot-delay", "", "--shot-delay", "+"}, [](const StartupOptions& o) {
         EXPECT_EQ(o.shot_delay, 2500u);
       }},
      {"unknown arguments ignored", {"file.txt", "--verbose", "-h"}, [](const StartupOptions& o) {
         EXPECT_FALSE(o.hidden);
         EXPECT_FALSE(o.shot_mode());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartupOptions o;
    // The parser changes options that already hold defaults, so recognisable ones are filled in
    // first. A field that still shows its starting text afterwards was left alone.
    o.data_dir = "/base/Tarvelle";
    o.webview_data_dir = "/local/Tarvelle/webview";
    o.api_base = "default-api";
    parse_startup_options(c.args, o);
    c.check(o);
  }
}

TEST(StartupOptions, HelpVersionAndUnknownOptions) {
  using R = CommandLineRequest;
  struct Case {
    std::vector<std::string> args;
    R request;
    std::vector<std::string> unknown;
  };
  // The scan steps over option values as the parser does: in the fifth row --version belongs to
  // --eval and --nope to --shot-delay, so nothing is requested or unknown. Words are reported when
  // they begin with two dashes, so --Help and a bare -- are listed but -h and file.txt are not. A
  // last --api without its value is still a known option. Scanning ends at the first help or
  // version request, which is why --later is not listed.
  const Case cases[] = {
      {{}, R::Start, {}},
      {{"--help"}, R::Help, {}},
      {{"--hidden", "--version", "--help"}, R::Version, {}},  // the first one counts
      {{"--data", "--help"}, R::Start, {}},                   // a value, whatever it looks like
      {{"--eval", "--version", "--shot-delay", "--nope"}, R::Start, {}},
      {{"--Help", "-h", "--verbose", "file.txt", "--", "--api"}, R::Start, {"--Help", "--verbose", "--"}},
      {{"--verbose", "--help", "--later"}, R::Help, {"--verbose"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLineScan scan = scan_command_line(c.args);
    EXPECT_EQ(scan.request, c.request);
    EXPECT_EQ(scan.unknown, c.unknown);
  }
}

// The name stands for the data folder when an instance is claimed, so paths that differ just in
// letter case must give one name, beyond ASCII as well.
TEST(InstanceName, LetterCaseSharesOneInstance) {
  // Σ (capital), σ (small) and ς (final) all lower-case to one spelling with the final-sigma rule.
  const std::vector<std::pair<std::string, std::string>> same = {
      {"/home/Ana/Tarvelle", "/home/ana/tarvelle"},
      {"/data/ΟΔΟΣ", "/data/οδος"},
      {"/data/ΟΔΟΣ/x", "/data/οδος/x"},
      {"/data/ΣΟΦΙΑ", "/data/σοφια"},
      {"/data/ΟΔΟΣ ΣΟΦΙΑ", "/data/Οδος Σοφια"},
      {"/Ärger", "/ärger"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(instance_name_for(a), instance_name_for(b)) << a << " / " << b;
  // Lower-casing keeps a small sigma at a word's end apart from the final form.
  EXPECT_NE(instance_name_for("/data/ΟΔΟΣ"), instance_name_for("/data/οδοσ"));
  // The path is not tidied up first: a trailing slash gives a different name although it means the
  // same folder.
  EXPECT_NE(instance_name_for("/data/a"), instance_name_for("/data/a/"));
  EXPECT_NE(instance_name_for("/data/a"), instance_name_for("/data/b"));
}

TEST(InstanceName, FnvHexWithoutLeadingZeros) {
  // The FNV-1a hash of no bytes is its 64-bit offset basis, because hashing starts from that value
  // and mixes nothing in.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  // The hash follows the prefix in lower-case hex. In the next line A is lower-cased before
  // hashing and so gets the same digits.
  EXPECT_EQ(instance_name_for("a"), "Tarvelle-af63dc4c8601ec8c");
  EXPECT_EQ(instance_name_for("A"), "Tarvelle-af63dc4c8601ec8c");
  // Ill-formed UTF-8 is replaced, never a crash.
  EXPECT_EQ(instance_name_for("\xff"), instance_name_for("\xef\xbf\xbd"));
}

TEST(WindowSizes, DpiAndWorkArea) {
  struct Case {
    WorkArea work;
    Size default_size, min_size;
    int32_t left, top;
  };
  // Sizes are given for 96 dpi and scaled: 144 dpi is a factor of 1.5, which turns the minimum of
  // 860x580 into 1290x870. The default would become 1920x1230, but the expected 1766x949 is 92 %
  // of the 1920x1032 work area, rounded down. On 800x560 the same share gives 736x515, and the
  // minimum shrinks with it so that it is no larger than the default.
  const Case cases[] = {
      {{{0, 0, 1920, 1040}, 96}, {1280, 820}, {860, 580}, 320, 110},
      {{{0, 0, 1920, 1032}, 144}, {1766, 949}, {1290, 870}, 77, 41},
      {{{0, 0, 800, 560}, 96}, {736, 515}, {736, 515}, 32, 22},
      {{{100, 50, 1920, 1040}, 96}, {1280, 820}, {860, 580}, 420, 160},
  };
  for (const auto& c : cases) {
    auto sizes = compute_window_sizes(c.work);
    EXPECT_EQ(sizes.default_size, c.default_size);
    EXPECT_EQ(sizes.min_track_size, c.min_size);
    test::FakeDesktop desktop;
    bool maximized = false;
    // With no stored rectangle the window is centred: (1920 - 1766) / 2 = 77 and (1032 - 949) / 2
    // = 41, with the half pixel dropped. The last case adds the work area's own origin, 100 + 320
    // = 420.
    Rect r = initial_window_rect(desktop, std::nullopt, c.work, sizes.default_size, maximized);
    EXPECT_EQ(r, (Rect{c.left, c.top, c.default_size.width, c.default_size.height}));
  }
  // A plain cast of NaN or of a value outside the int32_t range is undefined in C++, so NaN
  // becomes 0 and the others stop at the limits. Fractions are cut towards zero: -2.7 gives -2,
  // not -3.
  EXPECT_EQ(to_pixels(std::nan("")), 0);
  EXPECT_EQ(to_pixels(1e12), INT32_MAX);
  EXPECT_EQ(to_pixels(-1e12), INT32_MIN);
  EXPECT_EQ(to_pixels(-2.7), -2);
}

TEST(WindowPlacement, StoredFileCases) {
  struct Case {
    const char* text;
    std::optional<Rect> rect;  // none: default placement
    bool maximized;
  };
  const Rect def{320, 110, 1280, 820};
  // The fields are left, top, width, height and a maximized flag, exactly five. Blanks, a plus
  // sign and a negative position pass, and of the flags shown only 1 maximizes. A zero width or a
  // number beyond int32_t, such as 2147483648, refuses the whole file, and so do a left and a
  // width of 2147483647 each, whose sum passes that limit. A refused file loses its flag too: the
  // row on no monitor ends in 1, yet nothing is maximized.
  const Case cases[] = {
      {"100,80,1200,800,1", Rect{100, 80, 1200, 800}, true},
      {"100,80,1200,800,0", Rect{100, 80, 1200, 800}, false},
      {" 100 , 80,\t1200 ,800 , 1 \r\n", Rect{100, 80, 1200, 800}, true},
      {"+100,-80,1200,800,2", Rect{100, -80, 1200, 800}, false},
      {"100,80,0,800,0", std::nullopt, false},
      {"100,80,1200,800", std::nullopt, false},
      {"100,80,1200,800,1,5", std::nullopt, false},
      {"100,80,1200,x,1", std::nullopt, false},
      {"100,80,1200,800,", std::nullopt, false},
      {"5000,5000,1200,800,1", std::nullopt, false},  // on no monitor
      {"2147483647,0,2147483647,800,0", std::nullopt, false},
      {"100,80,2147483648,800,0", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AppHarness h;
    h.write("window.txt", c.text);
    // --hidden keeps the start from showing the window, so the flag is still set when it is read
    // below.
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    EXPECT_EQ(h.desktop.window_spec.rect, c.rect.value_or(def));
    EXPECT_EQ(h.state().restore_maximized, c.maximized);
    // The first show maximizes when the file said so, and clears the flag.
    h.app->on_show_requested();
    EXPECT_EQ(h.desktop.maximized, c.maximized);
    EXPECT_FALSE(h.state().restore_maximized);
  }
}

TEST(Startup, FirstInstanceOrder) {
  AppHarness h;
  auto out = h.start();
  EXPECT_TRUE(out.run_loop);
  EXPECT_TRUE(std::filesystem::is_directory(h.data() / "profiles"));
  EXPECT_EQ(h.desktop.claimed_instance, instance_name_for(h.data().string()));
  EXPECT_EQ(h.desktop.window_spec.title, "Tarvelle");
  EXPECT_EQ(h.desktop.window_spec.instance_name, h.desktop.claimed_instance);
  EXPECT_EQ(h.desktop.window_spec.min_size, (Size{860, 580}));
  EXPECT_EQ(h.desktop.window_spec.background, 0x14110Cu);
  EXPECT_EQ(h.desktop.tooltip, "Tarvelle");
  EXPECT_EQ(h.desktop.timers.at(TIMER_HOURLY), 3600000u);
  EXPECT_EQ(h.desktop.timers.at(TIMER_FIRST_UPDATE), 15000u);

  // Gives the position of the first recorded call that begins with the prefix. A missing call
  // fails the EXPECT_NE and then yields the length of the list, so the comparison that follows
  // still has a number to work with.
  auto at = [&](const std::string& prefix) {
    auto it = std::find_if(h.desktop.calls.begin(), h.desktop.calls.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    EXPECT_NE(it, h.desktop.calls.end()) << prefix;
    return it - h.desktop.calls.begin();
  };
  // The claim comes first because a second instance has to end before it makes a window or a tray
  // icon.
  EXPECT_LT(at("instance_claim"), at("window_create"));
  EXPECT_LT(at("window_create"), at("window_set_title_bar_theme"));
  EXPECT_LT(at("window_set_title_bar_theme"), at("tray_add"));
  // The space after the number keeps timer 2 from matching one such as 20.
  EXPECT_LT(at("tray_add"), at("timer_set 2 "));
  EXPECT_LT(at("timer_set 3 "), at("window_show"));
  EXPECT_LT(at("window_show"), at("window_to_front"));
  EXPECT_LT(at("window_to_front"), at("webview_start 1"));
  ASSERT_TRUE(h.desktop.webview);
  EXPECT_EQ(h.desktop.webview->user_data_folder, (h.dir / "local" / "Tarvelle" / "webview").string());
  EXPECT_EQ(h.desktop.webview->ui_folder, (h.dir / "program" / "ui").string());
  EXPECT_FALSE(h.desktop.called("trim_memory"));
}

TEST(Startup, HiddenStartTrimsAndMakesNoWebView) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  // A hidden start puts the web view off until the first show request and trims memory in its
  // place.
  EXPECT_FALSE(h.desktop.called("window_show"));
  EXPECT_FALSE(h.desktop.called("webview_start"));
  EXPECT_TRUE(h.desktop.called("trim_memory"));
  EXPECT_TRUE(h.desktop.tray_present);
  // A second start's request shows the window and starts the web view.
  h.app->on_show_requested();
  EXPECT_TRUE(h.desktop.visible);
  EXPECT_TRUE(h.desktop.called("webview_start 1"));
}

TEST(Startup, ShotModeWithHiddenNeverShows) {
  AppHarness h;
  ASSERT_TRUE(h.start({"--shot", (h.dir / "s.png").string(), "--hidden"}).run_loop);
  // A shot start sets this timer to 3 seconds where the usual start has 15.
  EXPECT_EQ(h.desktop.timers.at(TIMER_FIRST_UPDATE), 3000u);
  EXPECT_FALSE(h.desktop.called("webview_start"));
}

TEST(Startup, DataFolderOption) {
  AppHarness h;
  auto folder = h.dir / "Other";
  // One option moves the profiles, app.json and the web view's folder together.
  ASSERT_TRUE(h.start({"--data", folder.string()}).run_loop);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "profiles"));
  EXPECT_EQ(h.state().paths.app_json, folder / "app.json");
  ASSERT_TRUE(h.desktop.webview);
  EXPECT_EQ(h.desktop.webview->user_data_folder, (folder / "webview").string());
}

// A second start wakes the first and ends; one that cannot reach the first says so and ends
// with its own code, in the language of app.json; it never runs beside the first.
TEST(Startup, SecondInstanceWakesTheFirstAndEnds) {
  struct Case {
    // The attempt at which the fake desktop lets the signal through. 0 means none succeeds, and
    // the start then gives up after 30.
    int succeeds_on;
    int attempts;
    std::string lang;
    int exit_code;
    std::string box;  // the start of the message shown, "" for none
  } cases[] = {
      {1, 1, "en", 0, ""},
      {3, 3, "en", 0, ""},
      {0, 30, "en", 3, "Tarvelle is already running with the data folder "},
      {0, 30, "es", 3, "Tarvelle ya está en marcha con la carpeta de datos "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attempts);
    AppHarness h;
    h.write("app.json", R"({"lang":")" + c.lang + R"("})");
    h.desktop.instance_role = InstanceRole::Second;
    h.desktop.signal_succeeds_on = c.succeeds_on;
    auto out = h.start();
    EXPECT_FALSE(out.run_loop);
    EXPECT_EQ(out.exit_code, c.exit_code);
    EXPECT_EQ(h.desktop.signal_attempts, c.attempts);
    EXPECT_FALSE(h.desktop.called("window_create"));
    EXPECT_FALSE(h.desktop.called("tray_add"));
    if (c.box.empty()) {
      EXPECT_TRUE(h.desktop.message_boxes.empty());
    } else {
      ASSERT_EQ(h.desktop.message_boxes.size(), 1u);
      EXPECT_EQ(h.desktop.message_boxes[0].title, "Tarvelle");
      EXPECT_TRUE(h.desktop.message_boxes[0].text.starts_with(c.box + path_text(h.data())))
          << h.desktop.message_boxes[0].text;
    }
  }
}

TEST(Startup, UnguardedCarriesOn) {
  AppHarness h;
  h.desktop.instance_role = InstanceRole::Unguarded;
  EXPECT_TRUE(h.start().run_loop);
  EXPECT_TRUE(h.desktop.called("window_create"));
  EXPECT_EQ(h.desktop.signal_attempts, 0);
}

TEST(Startup, WindowFailureShowsTheReasonAndEnds) {
  AppHarness h;
  h.desktop.window_create_fails = true;
  auto out = h.start();
  EXPECT_FALSE(out.run_loop);
  EXPECT_NE(out.exit_code, 0);
  ASSERT_EQ(h.desktop.message_boxes.size(), 1u);
  EXPECT_EQ(h.desktop.message_boxes[0].title, "Tarvelle");
  EXPECT_EQ(h.desktop.message_boxes[0].text, "window creation refused");
  // The tray icon follows the window in the start order, so a window that fails must leave no icon
  // behind.
  EXPECT_FALSE(h.desktop.tray_present);
}

TEST(Startup, StoredThemeAndSettingsApply) {
  AppHarness h;
  // The first field is the background, where the short #000 means 0x000000, and the 0 after it
  // turns the dark title bar off.
  h.write("theme.txt", "#000,0,#fff,#888");
  h.write("app.json", R"({"lang":"en","tray":false,"current":"main"})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  EXPECT_EQ(h.desktop.window_spec.background, 0x000000u);
  EXPECT_FALSE(h.desktop.title_dark);
  EXPECT_EQ(h.state().lang, "en");
  EXPECT_FALSE(h.state().keep_in_tray);
  EXPECT_EQ(h.state().current_profile, "main");
}

TEST(Startup, HeartbeatRecoveryBeforeTheTimerIsLoaded) {
  struct Case {
    int64_t beat_age_ms;
    bool still_running;
  };
  // Both runs began an hour ago and differ in the age of beat.txt. With a beat ten minutes old the
  // run is closed as a session that ends at the beat, 3600000 - 600000 = 3000000 ms or 50 minutes
  // long. With one two minutes old it goes on.
  for (auto c : {Case{10 * 60000, false}, Case{2 * 60000, true}}) {
    AppHarness h;
    const int64_t start = h.clock.now - 3600000;
    const int64_t beat = h.clock.now - c.beat_age_ms;
    h.write("app.json", R"({"current":"main"})");
    h.write("profiles/main.json", R"({"running":{"id":"c1","start":)" + std::to_string(start) +
                                      R"(},"commissions":[{"id":"c1","client":"Ana","sessions":[]}]})");
    h.write("beat.txt", std::to_string(beat));
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    EXPECT_EQ(h.state().running_timer.has_value(), c.still_running);
    // A closed run that still had its tick timer would mean the timer was loaded before the
    // recovery.
    EXPECT_EQ(h.desktop.timers.contains(TIMER_TICK), c.still_running);
    // Read back from disk, because closing a run has to change the stored profile and not just the
    // state in memory.
    auto doc = parse_object(h.read("profiles/main.json"));
    ASSERT_TRUE(doc);
    if (c.still_running) {
      EXPECT_EQ(tray_tooltip(h.state()), "Ana · 1 h 00 min");  // the time the program was closed counts
    } else {
      EXPECT_EQ((*doc)["commissions"][0]["sessions"][0], Json::object({{"start", start}, {"end", beat}}));
      EXPECT_EQ(tray_tooltip(h.state()), "Tarvelle");
    }
  }
}

// Puts the mark FF FE in front and writes each unit low byte first, so v (0x0076) becomes 76 00
// whatever the byte order of the machine.
std::string utf16le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

TEST(FailedUpdate, MarkerContent) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> version;
    std::optional<uint32_t> exit_code;
  };
  // The two lines may come in either order, and a stray last byte of UTF-16 is ignored. A version
  // with spaces inside or of 25 characters is dropped whole, not shortened, and exit=-1 is no
  // unsigned number. Ill-formed UTF-8 costs the version even when its own line is well formed.
  const Case cases[] = {
      {"as the installer writes it", utf16le(u"version=1.0.6\r\nexit=4\r\n"), "1.0.6", 4u},
      {"UTF-16 with an odd last byte", utf16le(u"exit=5\r\nversion=2.0.0-rc1") + "x", "2.0.0-rc1", 5u},
      {"UTF-8 with its mark, spaces around", "\xEF\xBB\xBF version = 1.1.0 \n exit = 3 \n", "1.1.0", 3u},
      {"no version fit to show", "version=1.0 and more text\nexit=-1\n", std::nullopt, std::nullopt},
      {"version too long", "version=" + std::string(25, '9') + "\n", std::nullopt, std::nullopt},
      {"ill-formed UTF-8", "version=1.0.6\n\xC3(\n", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailedUpdate failed = parse_failed_update(c.bytes);
    EXPECT_EQ(failed.version, c.version);
    EXPECT_EQ(failed.exit_code, c.exit_code);
  }
}

TEST(Startup, FailedUpdateMarkerBecomesOneNotice) {
  const std::string marker_v = utf16le(u"version=1.0.6\r\nexit=4\r\n");
  struct Case {
    const char* name;
    const char* lang;
    std::string bytes;
    std::string text;
  };
  // 14 + 8000 = 8014 bytes. The version line is good, so a notice without the version shows that
  // the content was not used.
  const std::string big = "version=1.0.6\n" + std::string(8000, '#');
  // The exit code appears in none of the texts. The garbage row states its length, 12, because its
  // leading zero byte would otherwise end the string at once.
  const Case cases[] = {
      {"en, with its version", "en", marker_v,
       "Version 1.0.6 was not installed. The installed version stays. Try again later."},
      {"es, with its version", "es", marker_v,
       "No se instaló la versión 1.0.6. Sigue la versión instalada. Inténtalo más tarde."},
      {"en, no version", "en", "exit=5\n", "The installed version stays. Try again later."},
      {"es, garbage", "es", std::string("\x00\xFF\xC3version=\x01", 12), "Sigue la versión instalada. Inténtalo más tarde."},
      {"too large to read", "en", big, "The installed version stays. Try again later."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.write("app.json", std::string(R"({"lang":")") + c.lang + R"("})");
    const auto marker = h.dir / "program" / FAILED_UPDATE_MARKER;
    std::filesystem::create_directories(marker.parent_path());
    test::write_file(marker, c.bytes);
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);
    const char* title = std::string_view(c.lang) == "es" ? "No se pudo actualizar Tarvelle" : "Tarvelle could not be updated";
    EXPECT_EQ(h.desktop.notices, (std::vector<test::Notice>{{title, c.text}}));
    // symlink_status does not follow links, so a leftover dangling link would count as well. A
    // marker that stayed would bring the same notice at the next start.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(marker)));
  }
}

TEST(Startup, NoMarkerOrAFolderInItsPlaceTellsNothing) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "nothing");
    AppHarness h;
    const auto marker = h.dir / "program" / FAILED_UPDATE_MARKER;
    // In the folder case a directory is made at the marker's own path, and the start must neither
    // report nor remove it.
    std::filesystem::create_directories(folder ? marker : marker.parent_path());
    ASSERT_TRUE(h.start().run_loop);
    EXPECT_TRUE(h.desktop.window_visible());
    EXPECT_TRUE(h.desktop.notices.empty());
    EXPECT_EQ(std::filesystem::is_directory(marker), folder);
  }
}

TEST(Startup, DefaultApiBaseNeverResolves) {
  // .invalid is a reserved top-level domain that public DNS does not resolve, so the defaults
  // cannot reach a real server.
  EXPECT_TRUE(std::string_view(ApiBaseDefault).find(".invalid/") != std::string_view::npos);
  for (auto link : FIXED_LINKS) EXPECT_TRUE(link.find(".invalid") != std::string_view::npos) << link;
  EXPECT_GE(DiscordAppId.size(), 15u);
  EXPECT_LE(DiscordAppId.size(), 22u);
}

}  // namespace
}  // namespace tarvelle
