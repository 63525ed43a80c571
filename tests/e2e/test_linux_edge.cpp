// The Linux edge's own rules: page files under the private scheme, MIME types, menu labels,
// download names, the framed link between the two processes, and where the parts lie.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/linux/channel.h"
#include "app/linux/instance.h"
#include "app/linux/layout.h"
#include "app/linux/rendering.h"
#include "app/linux/ui_files.h"
#include "temp_dir.h"

namespace tarvelle::linux_edge {
namespace {

using test::TempDir;
using test::write_file;

// Fixture for the address tests: a small page folder with a file lying just outside it, so a
// refused address can be told apart from one that merely names nothing.
class UiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "ui" / "js");
    write_file(dir / "ui" / "index.html", "<!doctype html>");
    write_file(dir / "ui" / "js" / "app.js", "export {}");
    // The space in the name gives the %20 address something to decode to.
    write_file(dir / "ui" / "a b.css", "");
    // This file really exists one level above the page folder, so the climbing addresses fail
    // because of where they lead and not because the target is absent.
    write_file(dir / "secret.txt", "secret");
    // The link's own path is inside the folder and its target outside. Comparing path text alone
    // would accept it; the link has to be followed before the check.
    std::filesystem::create_symlink(dir / "secret.txt", dir / "ui" / "link.txt");
  }
  std::optional<std::filesystem::path> resolve(const std::string& address) {
    return resolve_ui_file(dir / "ui", "tarvelle", "app.tarvelle.invalid", address);
  }
  TempDir dir;
};

TEST_F(UiFiles, ServesOnlyFilesInsideTheFolder) {
  // Results are compared as exact paths, so the expected ones start from the folder with its links
  // resolved. Otherwise a temporary folder reached through a link would make correct answers look
  // wrong.
  auto ui = std::filesystem::canonical(dir / "ui");
  struct Case {
    std::string address;
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      {"tarvelle://app.tarvelle.invalid/index.html", ui / "index.html"},
      {"tarvelle://app.tarvelle.invalid/", ui / "index.html"},
      {"TARVELLE://App.Tarvelle.Invalid/js/app.js", ui / "js" / "app.js"},
      {"tarvelle://app.tarvelle.invalid/js/app.js?v=2#top", ui / "js" / "app.js"},
      {"tarvelle://app.tarvelle.invalid/a%20b.css", ui / "a b.css"},
      {"tarvelle://app.tarvelle.invalid/./js//app.js", ui / "js" / "app.js"},
      // Everything that leads outside, or nowhere, is "not found".
      {"tarvelle://app.tarvelle.invalid/../secret.txt", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/js/../../secret.txt", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/%2e%2e/secret.txt", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/..%2fsecret.txt", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/js%5c..%5c..%5csecret.txt", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/index.html%00.js", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/bad%zz", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/bad%2", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/link.txt", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/js", std::nullopt},
      {"tarvelle://app.tarvelle.invalid/missing.js", std::nullopt},
      {"tarvelle://other.invalid/index.html", std::nullopt},
      {"tarvelle://app.tarvelle.invalid.evil/index.html", std::nullopt},
      {"https://app.tarvelle.invalid/index.html", std::nullopt},
      {"tarvelle://app.tarvelle.invalid", std::nullopt},
  };
  // An empty optional equals only another empty optional, so this one comparison covers both the
  // served and the refused addresses.
  for (const auto& c : cases) EXPECT_EQ(resolve(c.address), c.expected) << c.address;
}

// The window program's presence decides which layout is chosen. For the prefix layout, the two
// relative paths are taken from the folder of the running program.
TEST(Layout, BesideTheProgramOrUnderItsPrefix) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool beside, installed;
    bool expect_installed;
  };
  const Case cases[] = {
      {"a build folder or a per-user folder", true, false, false},
      {"an installation prefix", false, true, true},
      {"both: the program's own folder first", true, true, false},
      {"neither: the failure names the folder beside", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the files of an earlier case from deciding a later one.
    TempDir dir;
    const fs::path bin = dir / "usr" / "bin";
    fs::create_directories(bin);
    if (c.beside) write_file(bin / "tarvelle-window", "");
    if (c.installed) {
      fs::create_directories(dir / "usr" / "libexec" / "tarvelle");
      write_file(dir / "usr" / "libexec" / "tarvelle" / "tarvelle-window", "");
    }
    // No ui folder is created in any case, so its path must be derived from the chosen layout, not
    // searched for. From usr/bin, "../share/tarvelle/ui" must come out as usr/share/tarvelle/ui
    // with the ".." folded away, because paths compare part by part.
    const ProgramLayout layout = find_program_layout(bin, "../libexec/tarvelle", "../share/tarvelle/ui");
    if (c.expect_installed) {
      EXPECT_EQ(layout.window_program, dir / "usr" / "libexec" / "tarvelle" / "tarvelle-window");
      EXPECT_EQ(layout.ui_folder, dir / "usr" / "share" / "tarvelle" / "ui");
    } else {
      EXPECT_EQ(layout.window_program, bin / "tarvelle-window");
      EXPECT_EQ(layout.ui_folder, bin / "ui");
    }
  }
}

// With markup on, five characters are escaped: ampersand, both angle brackets and both quote
// marks. An ampersand that already starts an entity is escaped again, so the reader sees what was
// typed.
TEST(UiRules, NoticeTextsShowAsWritten) {
  struct Case {
    std::string text;
    std::string for_markup;
  } cases[] = {
      {"R&D <Ana>: late", "R&amp;D &lt;Ana&gt;: late"},
      {"\"quoted\" and 'single'", "&quot;quoted&quot; and &apos;single&apos;"},
      {"&amp; stays as typed", "&amp;amp; stays as typed"},
      {"plain, ñ and \xF0\x9F\x98\x80", "plain, ñ and \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notice_body(c.text, true), c.for_markup);
    // Without markup the text must pass through untouched, since escapes would then be shown
    // literally.
    EXPECT_EQ(notice_body(c.text, false), c.text);
  }
}

// The extension is matched without regard to case, and it is taken from the last path part: the
// dot in "dir.d/file" belongs to the folder, so that file gets the general binary type.
TEST(UiRules, MimeTypes) {
  std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"}, {"app.js", "text/javascript; charset=utf-8"},
      {"mod.mjs", "text/javascript; charset=utf-8"}, {"STYLE.CSS", "text/css; charset=utf-8"},
      {"icon.svg", "image/svg+xml"}, {"data.json", "application/json"},
      {"font.woff2", "font/woff2"}, {"README", "application/octet-stream"},
      {"dir.d/file", "application/octet-stream"}, {"x.unknown", "application/octet-stream"},
  };
  for (auto [name, type] : cases) EXPECT_EQ(mime_type_for(name), type) << name;
}

// The input marks a shortcut letter with one ampersand and writes a literal one as two; the output
// uses underscores the same way, so existing underscores are doubled. Pairs are read from the
// left: in "a&&&b" the first two give "&" and the third marks the b, giving "a&_b". A mark with no
// letter after it is dropped.
TEST(UiRules, MenuLabelsReadAsTheUserMustReadThem) {
  std::pair<const char*, const char*> cases[] = {
      {"Working: R&&D · 3 min", "Working: R&D · 3 min"},
      {"snake_case", "snake__case"},
      {"&Open", "_Open"},
      {"a&&&b", "a&_b"},
      {"trailing&", "trailing"},
      {"Ningún timer en marcha", "Ningún timer en marcha"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(dbusmenu_label(in), out) << in;
}

TEST(UiRules, DownloadNames) {
  // Both slash kinds end a folder part, then leading dots and control characters go:
  // "../../.bashrc" becomes ".bashrc", then "bashrc". When nothing is left, the name is
  // "download".
  std::pair<const char*, const char*> safe[] = {
      {"sessions.csv", "sessions.csv"}, {"../../.bashrc", "bashrc"}, {"a/b\\c.json", "c.json"},
      {"", "download"},                 {"..", "download"},          {"bad\nname.txt", "badname.txt"},
  };
  for (auto [in, out] : safe) EXPECT_EQ(safe_download_name(in), out) << in;
  // Zero means the name is still free and stays as it is. Other numbers go before the extension,
  // with ".tar.gz" kept whole, while a leading dot does not start an extension.
  EXPECT_EQ(numbered_name("backup.json", 0), "backup.json");
  EXPECT_EQ(numbered_name("backup.json", 2), "backup (2).json");
  EXPECT_EQ(numbered_name("queue", 1), "queue (1)");
  EXPECT_EQ(numbered_name(".hidden", 1), ".hidden (1)");
  EXPECT_EQ(numbered_name("all.tar.gz", 1), "all (1).tar.gz");
}

// The order of the rules is what matters: a recognised user setting comes first, then Mesa's two
// variables, then the drivers found. An unrecognised setting such as "fast" falls through to the
// later rules, which give the CPU here because the driver list is empty.
TEST(RenderingChoice, SoftwareGlDrawsOnTheCpuAndTheUserDecidesLast) {
  using R = Rendering;
  using Text = std::optional<std::string>;
  const Text none;
  struct Case {
    const char* what;
    Text override_setting, libgl_always_software, gallium_driver;
    std::vector<std::string> drivers;
    Rendering expected;
  };
  const std::vector<std::string> gpu = {"i915"};
  const Case cases[] = {
      {"no render node at all", none, none, none, {}, R::Cpu},
      {"a hardware driver", none, none, none, gpu, R::Gpu},
      {"only the virtual GEM device", none, none, none, {"vgem"}, R::Cpu},
      {"a node whose driver is unknown", none, none, none, {""}, R::Cpu},
      {"one real among others", none, none, none, {"vgem", "amdgpu"}, R::Gpu},
      {"Mesa told to rasterise in software", none, "1", none, gpu, R::Cpu},
      {"the software flag switched off", none, "0", none, gpu, R::Gpu},
      {"llvmpipe chosen", none, none, "llvmpipe", gpu, R::Cpu},
      {"softpipe chosen", none, none, "SoftPipe", gpu, R::Cpu},
      {"a hardware gallium driver", none, none, "radeonsi", gpu, R::Gpu},
      {"user asks for the GPU without one", "gpu", none, none, {}, R::Gpu},
      {"user asks for the CPU on a GPU", "CPU", none, none, gpu, R::Cpu},
      {"user override beats Mesa's flag", "gpu", "1", none, {}, R::Gpu},
      {"auto measures as usual", "auto", none, none, gpu, R::Gpu},
      {"an unknown override is auto", "fast", none, none, {}, R::Cpu},
  };
  for (const auto& c : cases) {
    RenderingFacts facts{c.override_setting, c.libgl_always_software, c.gallium_driver, c.drivers, ""};
    EXPECT_EQ(choose_rendering(facts), c.expected) << c.what;
  }
}

TEST(Frames, SplitAndJoinedFeeds) {
  // The empty frame in the middle checks that a frame without content is still handed out,
  // distinct from "no frame yet".
  std::string stream = encode_frame("{\"a\":1}") + encode_frame("") + encode_frame("{\"b\":2}");
  // One byte at a time splits every frame at every position, three bytes cut across frame borders,
  // and the full size delivers all three frames in one feed, which is why next() is called until
  // it is empty.
  for (size_t chunk : {size_t{1}, size_t{3}, stream.size()}) {
    FrameDecoder decoder;
    std::vector<std::string> got;
    for (size_t i = 0; i < stream.size(); i += chunk) {
      decoder.feed(std::string_view(stream).substr(i, chunk));
      while (auto frame = decoder.next()) got.push_back(*frame);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"{\"a\":1}", "", "{\"b\":2}"})) << chunk;
    EXPECT_FALSE(decoder.failed());
  }
}

TEST(Frames, OversizedFramePoisonsTheDecoder) {
  FrameDecoder decoder;
  // The leading 0xff bytes announce far more than the limit in either byte order. The decoder must
  // fail at once rather than wait for a body of that size.
  decoder.feed(std::string("\xff\xff\xff\xff", 4) + "xx");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.failed());
  // After a bad length there is no telling where the next frame starts, so even a well-formed one
  // must stay unread.
  decoder.feed(encode_frame("{}"));
  EXPECT_EQ(decoder.next(), std::nullopt);
}

TEST(ChannelLink, MessagesArriveInOrderAndTheEndIsReported) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<Json> received;
  bool closed = false;
  // Held by pointer so that the timer below can destroy this end while the loop is still running.
  auto a = std::make_unique<Channel>(sv[0], [](const Json&) {}, [] {});
  Channel b(
      sv[1], [&](const Json& m) { received.push_back(m); }, [&] {
        closed = true;
        g_main_loop_quit(loop);
      });
  std::string big(3 * 1024 * 1024, 'x');  // larger than the socket buffer: written in parts
  // A body is any bytes, a NUL and line breaks included, and arrives exactly as sent.
  const std::string body = std::string("{\"doc\":\n\"\\u0000\"}\0tail", 22) + big;
  // The loop is not running yet, so nothing is being read. These calls must keep what the socket
  // cannot take and still return true.
  ASSERT_TRUE(a->send(Json{{"t", "one"}}));
  ASSERT_TRUE(a->send(Json{{"t", "big"}, {"s", big}}));
  ASSERT_TRUE(a->send(Json{{"t", "doc"}}, body));
  ASSERT_TRUE(a->send(Json{{"t", "empty"}}, std::string_view()));
  ASSERT_TRUE(a->send(Json{{"t", "three"}, {"z", 1}, {"a", 2}}));
  // The sender closes once the reader, on this same loop, has taken in what was sent: a
  // blocking flush here could only wait for a reader that cannot run meanwhile.
  struct Ends {
    // Points at the owning pointer itself, since the callback has to empty it.
    std::unique_ptr<Channel>* sender;
    const std::vector<Json>* received;
    guint check = 0;
  } ends{&a, &received};
  // GLib takes a plain function pointer, so the lambda cannot capture and gets its state through
  // the argument.
  ends.check = g_timeout_add(10, [](void* p) -> gboolean {
    auto* e = static_cast<Ends*>(p);
    // Five is the number of messages sent above; the two must change together.
    if (e->received->size() < 5) return G_SOURCE_CONTINUE;
    (*e->sender)->flush_blocking();
    // Destroying the sender ends the stream, which makes the reader report the end and quit the
    // loop.
    e->sender->reset();
    // Returning G_SOURCE_REMOVE already destroys this timer; clearing the id keeps the clean-up
    // after the loop from removing it a second time.
    e->check = 0;
    return G_SOURCE_REMOVE;
  }, &ends);
  // If a message gets lost, this ends the loop after 20 seconds, so the test fails on its checks
  // instead of hanging.
  guint guard = g_timeout_add_seconds(20, [](void* l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_source_remove(guard);
  // Still set only when the loop ended early. The timer points at local variables and must not
  // outlive them.
  if (ends.check != 0) g_source_remove(ends.check);
  g_main_loop_unref(loop);
  // Stops the test here on a mismatch, because the lines below index into the list.
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[0]["t"], "one");
  EXPECT_FALSE(received[0].contains("body"));
  EXPECT_EQ(received[1]["s"].get<std::string>().size(), big.size());
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(received[2]["body"].get<std::string>() == body) << "the body changed on its way";
  EXPECT_EQ(received[3]["body"], "");
  // "z" before "a" shows that members keep the order they were sent in, not a sorted one.
  EXPECT_EQ(to_json_text(received[4]), R"({"t":"three","z":1,"a":2})");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(b.is_open());
}

// Sets one environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  // The name is kept as a pointer and must outlive the object, as a literal does. The old value is
  // copied before the change, because setenv may invalidate what getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  // Empty means the variable was not set, which is restored differently from a variable set to an
  // empty text.
  std::optional<std::string> old_;
};

// Without $XDG_RUNTIME_DIR the guard's folder is made in the temporary folder; one that is
// not ours alone is never used, and the guard moves into the data folder instead of away.
TEST(SingleInstance, AFolderOthersMadeFirstNeverSwitchesTheGuardOff) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's folder can only be made by root";
  enum class Made { Nothing, Ours, OtherUser, OpenToAll, Link };
  struct Case {
    const char* name;
    Made made;
    bool in_runtime;  // the guard lives in the temporary folder's tarvelle-<uid>
  } cases[] = {
      {"none yet: made for us", Made::Nothing, true},
      {"ours, private", Made::Ours, true},
      {"made first by another user", Made::OtherUser, false},
      {"ours but open to all", Made::OpenToAll, false},
      {"a link to a folder of ours", Made::Link, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the variables below, so the environment is restored before these folders are
    // removed.
    TempDir tmp, data;
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv temp("TMPDIR", tmp.path().c_str());
    const auto folder = tmp / ("tarvelle-" + std::to_string(getuid()));
    switch (c.made) {
      case Made::Nothing: break;
      case Made::Ours: ASSERT_EQ(mkdir(folder.c_str(), 0700), 0); break;
      case Made::OtherUser:
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        break;
      case Made::OpenToAll:
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // mkdir's mode is reduced by the process's umask, so the open permissions need a separate
        // chmod.
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        break;
      case Made::Link:
        // The target is private and ours, which leaves the link itself as the sole reason to
        // refuse the folder.
        ASSERT_EQ(mkdir((tmp / "mine").c_str(), 0700), 0);
        std::filesystem::create_directory_symlink(tmp / "mine", folder);
        break;
    }
    int shown = 0;
    InstanceServer first([&] { ++shown; });
    InstanceServer second([] {});
    EXPECT_EQ(first.claim("Tarvelle-abc", data.path()), InstanceRole::First);
    // The second claim is the real check in the refused cases: had the guard been dropped instead
    // of moved, this one would be First too.
    EXPECT_EQ(second.claim("Tarvelle-abc", data.path()), InstanceRole::Second);
    const auto place = instance_place("Tarvelle-abc", data.path());
    EXPECT_EQ(place.lock.parent_path() == folder, c.in_runtime) << place.lock;
    EXPECT_EQ(place.lock.parent_path() == data.path(), !c.in_runtime) << place.lock;
    ASSERT_TRUE(signal_show("Tarvelle-abc", data.path()));
    // The signal is handled on the main context, which no loop is running here, so it is turned by
    // hand without blocking: at most 200 rounds of 5 ms, about one second.
    for (int i = 0; i < 200 && shown == 0; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      usleep(5000);
    }
    EXPECT_EQ(shown, 1);
  }
}

}  // namespace
}  // namespace tarvelle::linux_edge
