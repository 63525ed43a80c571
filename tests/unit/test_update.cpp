// Update rules, the check and the install, against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <curl/curl.h>  // the reference for the path rules
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "data/config.h"
#include "app/updates.h"
#include "fake_clock.h"
#include "fake_desktop.h"
#include "temp_dir.h"
#include "data/error.h"
#include "update/installer.h"
#include "update/sha256.h"
#include "update/update.h"
#include "update_server.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using test::respond;
using test::ServedResponse;
using test::UpdateServer;
using Version = std::vector<uint32_t>;

#if !defined(_WIN32)
// The test server is always reached directly, whatever proxy the machine has. (On Windows the
// proxy is the system's setting; the tests' fresh Wine prefix has none.)
const bool direct_to_test_server = [] { return setenv("no_proxy", "127.0.0.1,localhost", 1) == 0; }();
#endif

// Sixty-four lower-case hexadecimal digits, the form a SHA-256 takes in a manifest. Tests that
// stop before any download need only this form; the manifest rules cut, lengthen and upper-case it
// to build bad and odd variants.
const std::string DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// It has no trailing slash, so a test can append either "/files/setup" or ".evil/setup" and get a
// matching or a merely similar host.
const std::string ORIGIN = "https://downloads.test";

PresenceOptions no_presence_worker() {
  PresenceOptions options;
  options.start_worker = false;
  return options;
}

// The lambda keeps a reference to the clock, so the clock must outlive the returned options.
UpdateOptions with_clock(Clock& clock) {
  UpdateOptions options;
  options.now_ms = [&clock] { return clock.now_ms(); };
  return options;
}

// Collects what the update code reports so that a test can compare it afterwards. The lists only
// grow; a test that installs several times clears them between rounds.
struct RecordingEvents : UpdateEvents {
  std::vector<UpdateInfo> found;
  // One entry for each finished install: true when the installer was started, false when the
  // install failed.
  std::vector<bool> done;
  std::vector<std::string> reasons;  // describe() of each failed install
  void on_update_found(UpdateInfo info) override { found.push_back(std::move(info)); }
  // Results of checks are dropped here; tests that care about a failed check read the return value
  // of check_for_update instead.
  void on_update_checked(Result<void>) override {}
  void on_update_done(Result<void> started) override {
    done.push_back(started.has_value());
    // Successes add nothing, so an index into reasons does not match the same index in done.
    if (!started) reasons.push_back(started.error().describe());
  }
};

// The version is pasted in raw, so the caller chooses its JSON type: R"("1.0.6")" gives a string
// and "2" a number. The other two values are wrapped in quotes but not escaped, which lets the
// rules test put broken UTF-8 bytes into the body.
std::string manifest(const std::string& version, const std::string& url, const std::string& sha256) {
  return R"({"version":)" + version + R"(,"url":")" + url + R"(","sha256":")" + sha256 + R"("})";
}

// Each piece must fit 32 bits: 4294967295 is the largest accepted value and 4294967296 is refused
// rather than wrapped. One leading plus and leading zeros are allowed, so "+1.+0.007" reads as 1,
// 0, 7. Anything left over, such as the x in "1.0x", voids the whole text instead of yielding the
// pieces read so far.
TEST(UpdateVersions, ParsePieces) {
  struct Case {
    const char* text;
    std::optional<Version> pieces;
  };
  const Case cases[] = {
      {"1.0.5", Version{1, 0, 5}},
      {"1.0.10", Version{1, 0, 10}},
      {"2", Version{2}},
      {"+1.+0.007", Version{1, 0, 7}},
      {"4294967295.0", Version{4294967295u, 0}},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"1..6", std::nullopt},
      {"1.0.", std::nullopt},
      {".1", std::nullopt},
      {"v1.0.6", std::nullopt},
      {" 1.0.6", std::nullopt},
      {"1.0.6 ", std::nullopt},
      {"1.0.6-beta", std::nullopt},
      {"-1.0", std::nullopt},
      {"+", std::nullopt},
      {"1.-", std::nullopt},
      {"++1", std::nullopt},
      {"1.0x", std::nullopt},
  };
  // The quotes in the message make an empty text or a stray space at either end visible.
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.pieces) << '"' << c.text << '"';
}

TEST(UpdateVersions, CompareWithTheCurrentVersion) {
  struct Case {
    Version remote;
    int order;
  };
  const Version current{1, 0, 5};
  const Case cases[] = {
      {{1, 0, 10}, 1}, {{1, 0, 5}, 0}, {{1, 0, 5, 0}, 1}, {{1, 0}, -1}, {{2}, 1}, {{1, 0, 4, 9}, -1},
      {{0, 9, 9}, -1}, {{1, 1}, 1},   {{4294967295u}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.remote, current), c.order) << testing::PrintToString(c.remote);
    // Swapping the arguments must flip the sign exactly, which holds the function to -1, 0 and 1
    // and catches a comparison that treats its two sides differently.
    EXPECT_EQ(compare_versions(current, c.remote), -c.order) << testing::PrintToString(c.remote);
  }
}

TEST(UpdateUrls, SplitAndOrigin) {
  struct Case {
    const char* text;
    std::optional<UrlParts> parts;
    const char* origin;
  };
  // Wraps the parts in an optional so that a row can hold either them or nullopt.
  auto parts = [](bool secure, const char* authority, const char* rest) {
    return std::optional<UrlParts>(UrlParts{secure, authority, rest});
  };
  const Case cases[] = {
      {"https://api.test/api/tl", parts(true, "api.test", "/api/tl"), "https://api.test"},
      {"http://127.0.0.1:8080/x?y#z", parts(false, "127.0.0.1:8080", "/x?y#z"), "http://127.0.0.1:8080"},
      {"https://h.test?q=1", parts(true, "h.test", "?q=1"), "https://h.test"},
      {"https://h.test#f", parts(true, "h.test", "#f"), "https://h.test"},
      {"https://h.test", parts(true, "h.test", ""), "https://h.test"},
      {"https://", parts(true, "", ""), "https://"},
      {"http://", parts(false, "", ""), "http://"},
      {"HTTPS://h.test/", std::nullopt, "https://invalid"},
      {"ftp://h.test/", std::nullopt, "https://invalid"},
      {"api.test/api/tl", std::nullopt, "https://invalid"},
      {"", std::nullopt, "https://invalid"},
      {"https:/", std::nullopt, "https://invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = split_url(c.text);
    // This must stop the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(got.has_value(), c.parts.has_value());
    if (got) {
      EXPECT_EQ(got->secure, c.parts->secure);
      EXPECT_EQ(got->authority, c.parts->authority);
      EXPECT_EQ(got->rest, c.parts->rest);
    }
    EXPECT_EQ(url_origin(c.text), c.origin);
  }
}

// A build whose update server is still the placeholder says so instead of checking in vain.
TEST(UpdateUrls, ServerSetUp) {
  // The first row takes the address from the build itself, so it fails as soon as ApiBaseDefault
  // names a real server. The others show that only the last label of the host counts, whatever its
  // case, port or trailing dot: "x.invalid:8080" is a placeholder, while "invalid.example.org" and
  // "notinvalid" are not.
  const std::pair<std::string, bool> cases[] = {
      {std::string(ApiBaseDefault), false},
      {"https://api.tarvelle.invalid/api/tl", false},
      {"https://API.Tarvelle.INVALID./api/tl", false},
      {"https://invalid/api/tl", false},
      {"http://x.invalid:8080/api", false},
      {"api.test/api/tl", false},
      {"https:///api/tl", false},
      {"https://downloads.example.org/api/tl", true},
      {"http://127.0.0.1:8080/api/tl", true},
      {"https://invalid.example.org/api", true},
      {"https://notinvalid/api", true},
  };
  for (const auto& [address, set_up] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(update_server_set_up(address), set_up);
  }
}

// The path as a browser resolves it; plain dot segments resolve as libcurl's URL parser does.
TEST(UpdateUrls, NormalizedPath) {
  // The input is what split_url leaves after the authority. The query and fragment are cut before
  // dots are resolved, so "/a/b?x=/../y#z/.." stays "/a/b". Each ".." drops one segment and stops
  // at the root: "/api/tl/../../x" loses tl, then api, and becomes "/x". A final dot segment
  // leaves a trailing slash. A backslash refuses the path outright.
  struct Case {
    std::string rest;
    std::optional<std::string> path;
    bool as_curl;  // libcurl leaves %2e and backslashes alone; browsers do not
  } cases[] = {
      {"/api/tl/x", "/api/tl/x", true},
      {"/api/tl/../../x", "/x", true},
      {"/api/tl/..", "/api/", true},
      {"/api/tl/.", "/api/tl/", true},
      {"/a/./b/../c/", "/a/c/", true},
      {"/../../..", "/", true},
      {"/a//b/../c", "/a//c", true},
      {"", "/", true},
      {"/a/b?x=/../y#z/..", "/a/b", true},
      {"/a/%2e%2e/b", "/b", false},
      {"/a/.%2E/b", "/b", false},
      {"/a/%2e/b", "/a/b", false},
      {"/a/..%2f/b", "/a/..%2f/b", false},  // an encoded slash is no separator
      {"/a\\..\\b", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    EXPECT_EQ(normalized_url_path(c.rest), c.path);
#if !defined(_WIN32)
    // For the remaining rows the two parsers differ by design, so only the expected value in the
    // table applies.
    if (!c.as_curl) continue;
    CURLU* url = curl_url();
    // The address is only parsed, never fetched; the host is there because libcurl needs a full
    // URL. With an empty rest libcurl reports the path as "/", as the table expects.
    const std::string address = "https://h.invalid" + c.rest;
    ASSERT_EQ(curl_url_set(url, CURLUPART_URL, address.c_str(), 0), CURLUE_OK);
    char* path = nullptr;
    ASSERT_EQ(curl_url_get(url, CURLUPART_PATH, &path, 0), CURLUE_OK);
    EXPECT_EQ(c.path, std::string(path)) << "libcurl reads the path alike";
    // libcurl allocated this string, so it has to go back through curl_free.
    curl_free(path);
    curl_url_cleanup(url);
#endif
  }
  EXPECT_TRUE(has_control_character("a\nb"));
  // The explicit length keeps the zero byte and the b; built from the bare literal, the string
  // would end after the a and hold no control character.
  EXPECT_TRUE(has_control_character(std::string("a\0b", 3)));
  EXPECT_TRUE(has_control_character("\x7f"));
  // Bytes from 0x80 up belong to UTF-8 text and must pass. A plain "less than 0x20" test on a
  // signed char would wrongly catch them, since they are negative there.
  EXPECT_FALSE(has_control_character("caf\xC3\xA9 ok"));
}

// A missing port takes the scheme's default, 443 or 80, and so does port 0. A colon with nothing
// usable after it is refused rather than defaulted, as are values above 65535, a second colon and
// bracketed IPv6 addresses. A plus sign and leading zeros are tolerated, so "+8443" and "08443"
// both give 8443.
TEST(UpdateUrls, HostAndPort) {
  struct Case {
    const char* authority;
    bool secure;
    std::optional<HostPort> result;
  };
  const Case cases[] = {
      {"h.test", true, HostPort{"h.test", 443}},
      {"h.test", false, HostPort{"h.test", 80}},
      {"h.test:8443", true, HostPort{"h.test", 8443}},
      {"h.test:+8443", true, HostPort{"h.test", 8443}},
      {"h.test:08443", true, HostPort{"h.test", 8443}},
      {"h.test:65535", false, HostPort{"h.test", 65535}},
      {"h.test:0", false, HostPort{"h.test", 80}},
      {"h.test:", true, std::nullopt},
      {"h.test:65536", true, std::nullopt},
      {"h.test:-1", true, std::nullopt},
      {"h.test:+", true, std::nullopt},
      {"h.test:80:81", true, std::nullopt},
      {"h.test: 80", true, std::nullopt},
      {"[::1]:80", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_host_port(c.authority, c.secure), c.result) << c.authority;
}

TEST(UpdateUrls, LoopbackHosts) {
  for (const char* host : {"127.0.0.1", "127.255.255.254", "127.0.0.0", "localhost", "LocalHost", "::1", "[::1]"})
    EXPECT_TRUE(is_loopback_host(host)) << host;
  // Near misses: names that only contain a loopback host, short or overlong addresses, and parts
  // with a leading zero. The zeros matter because some resolvers read 0177 as octal, which is 127,
  // and others as decimal 177.
  for (const char* host : {"128.0.0.1", "10.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.256", "0177.0.0.1",
                           "127.0.0.01", "127.1", "127.0.0.+1", "127.0.0.1.evil.test", "localhost.test",
                           "evil-localhost", "", "user@127.0.0.1"})
    EXPECT_FALSE(is_loopback_host(host)) << host;
}

// A nullopt result covers two outcomes alike: a manifest that breaks a rule, and a valid one whose
// release is not newer than the current version.
TEST(UpdateManifest, Rules) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<UpdateInfo> info;
  };
  const std::string setup = ORIGIN + "/files/setup";
  // The expected result carries the absolute address and the lower-case digest unless a row says
  // otherwise. That is how the relative url row proves the origin is put in front, and the
  // upper-case row proves the digest is lowered.
  auto info = [&](const char* version, std::string url = "") {
    return std::optional<UpdateInfo>(UpdateInfo{version, url.empty() ? ORIGIN + "/files/setup" : url, DIGEST});
  };
  std::string upper = DIGEST;
  // Digits pass through toupper unchanged, so only the letters a to f differ from DIGEST.
  for (char& c : upper) c = static_cast<char>(toupper(c));
  const std::string bom = "\xEF\xBB\xBF";
  // Each row changes one thing against an acceptable manifest. The two bad-character digests keep
  // 64 bytes ("g" plus 63, or two bytes plus 62), so their length cannot be what refuses them. The
  // ".evil" row starts with the very text of ORIGIN, so comparing that prefix is not enough: a
  // slash has to follow the origin.
  const Case cases[] = {
      {"numbers, not text", manifest(R"("1.0.10")", setup, DIGEST), info("1.0.10")},
      {"same version", manifest(R"("1.0.5")", setup, DIGEST), std::nullopt},
      {"longer list wins", manifest(R"("1.0.5.0")", setup, DIGEST), info("1.0.5.0")},
      {"shorter list loses", manifest(R"("1.0")", setup, DIGEST), std::nullopt},
      {"major", manifest(R"("2")", setup, DIGEST), info("2")},
      {"a JSON number", manifest("2", setup, DIGEST), info("2")},
      {"prefix", manifest(R"("v1.0.6")", setup, DIGEST), std::nullopt},
      {"suffix", manifest(R"("1.0.6-beta")", setup, DIGEST), std::nullopt},
      {"leading space", manifest(R"(" 1.0.6")", setup, DIGEST), std::nullopt},
      {"empty piece", manifest(R"("1..6")", setup, DIGEST), std::nullopt},
      {"trailing dot", manifest(R"("1.0.")", setup, DIGEST), std::nullopt},
      {"overflow", manifest(R"("4294967296")", setup, DIGEST), std::nullopt},
      {"no version", R"({"url":")" + setup + R"(","sha256":")" + DIGEST + R"("})", std::nullopt},
      {"relative url", manifest(R"("1.0.6")", "/files/setup", DIGEST), info("1.0.6")},
      {"url with query", manifest(R"("1.0.6")", setup + "?a=b", DIGEST), info("1.0.6", setup + "?a=b")},
      {"other host", manifest(R"("1.0.6")", "https://mirror.test/files/setup", DIGEST), std::nullopt},
      {"host sharing the prefix", manifest(R"("1.0.6")", ORIGIN + ".evil/setup", DIGEST), std::nullopt},
      {"other scheme", manifest(R"("1.0.6")", "http://downloads.test/files/setup", DIGEST), std::nullopt},
      {"origin without slash", manifest(R"("1.0.6")", ORIGIN, DIGEST), std::nullopt},
      {"empty url", manifest(R"("1.0.6")", "", DIGEST), std::nullopt},
      {"upper-case digest", manifest(R"("1.0.6")", setup, upper), info("1.0.6")},
      {"63 digits", manifest(R"("1.0.6")", setup, DIGEST.substr(1)), std::nullopt},
      {"65 digits", manifest(R"("1.0.6")", setup, DIGEST + "0"), std::nullopt},
      {"not hexadecimal", manifest(R"("1.0.6")", setup, "g" + DIGEST.substr(1)), std::nullopt},
      {"non-ASCII digest", manifest(R"("1.0.6")", setup, "\xC4\xB0" + DIGEST.substr(2)), std::nullopt},
      {"byte-order mark", bom + manifest(R"("1.0.6")", setup, DIGEST), info("1.0.6")},
      {"three byte-order marks", bom + bom + bom + manifest(R"("1.0.6")", setup, DIGEST), info("1.0.6")},
      {"invalid UTF-8", manifest(R"("1.0.6")", setup + "\xFF", DIGEST), std::nullopt},
      {"overlong UTF-8", manifest(R"("1.0.6")", setup + "\xC0\xAF", DIGEST), std::nullopt},
      {"encoded surrogate", manifest(R"("1.0.6")", setup + "\xED\xA0\x80", DIGEST), std::nullopt},
      {"truncated UTF-8", manifest(R"("1.0.6")", setup, DIGEST) + "\xE2\x82", std::nullopt},
      {"valid UTF-8 elsewhere", manifest(R"("1.0.6")", setup + "/caf\xC3\xA9\xF0\x9F\x8E\xA8", DIGEST),
       info("1.0.6", setup + "/caf\xC3\xA9\xF0\x9F\x8E\xA8")},
      {"an array", "[" + manifest(R"("1.0.6")", setup, DIGEST) + "]", std::nullopt},
      {"empty", "", std::nullopt},
      {"not JSON", "<html>", std::nullopt},
  };
  // The current version is written out instead of taken from AppVersion, so a new release does not
  // shift which rows count as newer.
  for (const auto& c : cases) EXPECT_EQ(read_manifest(c.body, ORIGIN, "1.0.5"), c.info) << c.name;
}

// Pins the exact text of addresses, file name and arguments. The install tests below build their
// expected arguments with these same functions, so a mistake in the functions themselves shows up
// only here.
TEST(UpdateInstall, AddressesAndArguments) {
  EXPECT_EQ(download_url({"1.0.6", "https://h.test/setup", DIGEST}), "https://h.test/setup?v=1.0.6");
  // The version joins an existing query with an ampersand; a question mark is used only when the
  // address has none.
  EXPECT_EQ(download_url({"1.0.6", "https://h.test/setup?c=beta", DIGEST}), "https://h.test/setup?c=beta&v=1.0.6");
  EXPECT_EQ(manifest_url("http://127.0.0.1:8", 1741338000000), "http://127.0.0.1:8/tl/version.json?t=1741338000000");
  EXPECT_EQ(installer_file_name("1.0.6"), "TarvelleSetup-1.0.6" + std::string(INSTALLER_SUFFIX));
  // The folder travels as one argument with its spaces and quotes untouched, since an argument
  // vector passes through no shell.
  const std::vector<std::string> expected = {"/tmp/TarvelleSetup-1.0.6", "/VERYSILENT", "/SUPPRESSMSGBOXES",
                                             "/NORESTART", "/CLOSEAPPLICATIONS", "/RUN=1",
                                             "/DIR=/opt/my apps/\"Tarvelle\""};
  EXPECT_EQ(installer_arguments("/tmp/TarvelleSetup-1.0.6", "/opt/my apps/\"Tarvelle\""), expected);
  // An unknown folder keeps the switch with an empty value instead of dropping it.
  EXPECT_EQ(installer_arguments("/tmp/x", "").back(), "/DIR=");
  // The Windows command line, exactly: nothing inside the quotes is escaped.
  EXPECT_EQ(installer_command_line("C:\\Users\\Ana\\Temp\\TarvelleSetup-1.0.6.exe", "C:\\Program Files\\Tarvelle"),
            "\"C:\\Users\\Ana\\Temp\\TarvelleSetup-1.0.6.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "
            "/CLOSEAPPLICATIONS /RUN=1 /DIR=\"C:\\Program Files\\Tarvelle\"");
  EXPECT_EQ(installer_command_line("x.exe", ""),
            "\"x.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR=\"\"");
}

// GetTempPath2W where the system has it, GetTempPathW where not; $TMPDIR or /tmp on POSIX.
TEST(UpdateInstall, TheSystemTemporaryFolderExists) {
  const fs::path temp = system_temp_folder();
  EXPECT_TRUE(temp.is_absolute()) << path_text(temp);
  EXPECT_TRUE(fs::is_directory(temp)) << path_text(temp);
}

// Calls check_for_update directly on the test's thread, without AppState or posted results, so
// each outcome is there as soon as the call returns.
class UpdateCheck : public ::testing::Test {
 protected:
  UpdateServer server;
  test::FakeDesktop desktop;
  test::FakeClock clock;
  RecordingEvents events;
  // Declared after clock because it refers to it; members are destroyed in reverse order, so the
  // reference stays valid throughout.
  UpdateOptions options = with_clock(clock);

  // Runs one check on this thread and records what it found.
  void check() {
    // The result has two layers: the outer one is empty when the check failed, the inner one when
    // there is no newer release. Either way nothing is recorded, so tests that must tell them
    // apart call check_for_update themselves.
    if (auto info = check_for_update(server.origin(), options); info && *info) events.found.push_back(**info);
  }
};

TEST_F(UpdateCheck, PostsANewerReleaseFromTheServer) {
  server.serve("/tl/version.json", respond(200, manifest(R"("1.0.6")", "/files/setup", DIGEST)));
  check();
  ASSERT_EQ(events.found.size(), 1u);
  // The server sent only "/files/setup"; the origin in front comes from the address that was
  // checked.
  EXPECT_EQ(events.found[0], (UpdateInfo{"1.0.6", server.origin() + "/files/setup", DIGEST}));
  ASSERT_EQ(server.requests().size(), 1u);
  // The t value is the fake clock's time in milliseconds, which is what makes this target
  // predictable.
  EXPECT_EQ(server.requests()[0].target, "/tl/version.json?t=1741338000000");
}

TEST_F(UpdateCheck, AManifestBehindARedirectAnnouncesTheUpdate) {
  auto moved = respond(302, "");
  moved.headers = {{"Location", "/cdn/version.json"}};
  server.serve("/tl/version.json", moved);
  server.serve("/cdn/version.json", respond(200, manifest(R"("1.0.6")", "/files/setup", DIGEST)));
  check();
  ASSERT_EQ(events.found.size(), 1u);
  EXPECT_EQ(events.found[0].version, "1.0.6");
}

TEST_F(UpdateCheck, FailuresPostNothing) {
  const std::string good = manifest(R"("1.0.6")", "/files/setup", DIGEST);
  // The body is a valid manifest for a newer release, so only the status can be the reason to
  // ignore it.
  for (int status : {404, 500}) {
    server.serve("/tl/version.json", respond(status, good));
    check();
  }
  server.serve("/tl/version.json", respond(200, manifest(R"("1.0.5")", "/files/setup", DIGEST)));
  check();
  // One byte less than the manifest, so the next answer, good in every other way, just exceeds the
  // limit.
  options.body_limit = good.size() - 1;
  server.serve("/tl/version.json", respond(200, good));
  check();
  // Two bad statuses, one unchanged version and one oversized body make four: each check asked the
  // server exactly once, with no retry.
  EXPECT_EQ(server.requests().size(), 4u);
  // Plain http to another computer, and an address that is not one: no request at all.
  EXPECT_FALSE(check_for_update("http://downloads.test", options));
  EXPECT_FALSE(check_for_update(url_origin("downloads.test/api/tl"), options));
  EXPECT_TRUE(events.found.empty());
}

TEST_F(UpdateCheck, AFailedCheckIsToldApartFromNoUpdate) {
  server.serve("/tl/version.json", respond(200, manifest(R"("1.0.5")", "/files/setup", DIGEST)));
  auto same = check_for_update(server.origin(), options);
  ASSERT_TRUE(same);
  // The check succeeded and found nothing newer: a value that holds an empty optional, not an
  // error.
  EXPECT_EQ(*same, std::nullopt);
  server.serve("/tl/version.json", respond(500, ""));
  auto failed = check_for_update(server.origin(), options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().describe(), "cannot download: status other than 200");
}

class UpdateFlow : public ::testing::Test {
 protected:
  UpdateServer server;
  test::FakeDesktop desktop;
  test::FakeClock clock;
  RecordingEvents events;
  // Built from the three members above, which therefore have to be declared before it.
  AppState state{desktop, clock, events, no_presence_worker()};
  test::TempDir temp;    // the temporary folder the installer goes to
  test::TempDir record;  // where the stand-in installer writes what it was given
  std::string installer_body;

  void SetUp() override {
    // The path here differs from where the manifest is served: the check uses only the origin of
    // api_base and asks for /tl/version.json on it.
    state.options.api_base = server.origin() + "/api/tl";
    // The parent folder, with its space, is what a started install should pass on as /DIR.
    state.env.program_file = "/opt/Tarvelle apps/tarvelle";
    state.env.update.temp_folder = temp.path();
#if defined(_WIN32)
    // A small program of ours that writes its command line and working folder into the folder
    // the environment names, which CreateProcessW hands on.
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    installer_body = test::read_file(fs::path(std::wstring(self, length)).parent_path() / "record_command_line.exe");
    ASSERT_FALSE(installer_body.empty()) << "record_command_line.exe is missing beside the test";
    SetEnvironmentVariableW(L"TARVELLE_TEST_RECORD", record.path().c_str());
#else
    // Writes its arguments, one per line, and its working folder; renamed into place so the
    // test never reads half a file.
    installer_body = "#!/bin/sh\nout='" + record.path().string() +
                     "'\nprintf '%s\\n' \"$0\" \"$@\" > \"$out/args.tmp\"\npwd > \"$out/cwd\"\n"
                     "mv \"$out/args.tmp\" \"$out/args\"\n";
#endif
    serve_installer(installer_body);
  }

  // Changes only what the server sends. info() still hashes installer_body, so serving another
  // body gives a digest mismatch; to have a new body accepted, assign installer_body as well.
  void serve_installer(const std::string& body) { server.serve("/files/setup", respond(200, body)); }
  void serve_installer(ServedResponse response) { server.serve("/files/setup", std::move(response)); }
  // The digest is computed at the moment of the call, so installer_body must already have its
  // final content.
  UpdateInfo info(std::string url = "/files/setup") const {
    return {"1.0.6", server.origin() + url, sha256_hex(installer_body)};
  }
  fs::path installer() const { return temp / installer_file_name("1.0.6"); }

  // How the stand-in installer was started, once it has run: its argument vector (POSIX) or
  // its command line (Windows), one entry per line.
  std::optional<std::vector<std::string>> recorded_arguments() {
    // The installer is a separate process that may still be running when the install returns. The
    // loop waits up to 1000 times 10 ms, about ten seconds, and a missing file then becomes
    // nullopt, which fails the comparison instead of hanging the test.
    for (int i = 0; i < 1000 && !fs::exists(record / "args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(record / "args")) return std::nullopt;
    std::string text = test::read_file(record / "args");
#if defined(_WIN32)
    return std::vector<std::string>{text};
#else
    std::vector<std::string> lines;
    // Text after the last newline is dropped, which loses nothing because the script ends every
    // argument with one. For "a\nb\n" the loop takes a at 0, b at 2, and stops at 4 where no
    // newline is left.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
#endif
  }
  std::vector<std::string> expected_arguments(const std::string& folder) const {
#if defined(_WIN32)
    return {installer_command_line(path_text(installer()), folder)};
#else
    return installer_arguments(installer().string(), folder);
#endif
  }
  // The working folder the stand-in installer recorded.
  std::string recorded_folder() const {
#if defined(_WIN32)
    return test::read_file(record / "cwd");
#else
    std::string text = test::read_file(record / "cwd");
    // pwd ends its output with a newline that is not part of the folder's name.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
#endif
  }
  // Only the user may run or change the installer file (POSIX permission bits).
  void expect_private_program() const {
#if !defined(_WIN32)
    struct stat info {};
    ASSERT_EQ(stat(installer().c_str(), &info), 0);
    // The mask also covers the setuid, setgid and sticky bits, so those have to be clear too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
  }
  // Runs the install on this thread and records its result by hand. It goes past pending_update
  // and update_in_progress, so those play no part in tests that use it.
  void install(const UpdateInfo& update, const std::string& folder = "/opt/Tarvelle apps") {
    events.on_update_done(install_update(update, folder, state.env.update));
  }
  // Counts every entry directly in the folder, so a partly written download under another name
  // would show up as well.
  size_t files_in_temp() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()));
  }
};

TEST_F(UpdateFlow, StartsTheVerifiedInstallerWithItsArguments) {
  struct Case {
    const char* url;
    const char* target;
  };
  for (const Case& c : {Case{"/files/setup", "/files/setup?v=1.0.6"},
                        Case{"/files/setup?channel=stable", "/files/setup?channel=stable&v=1.0.6"}}) {
    SCOPED_TRACE(c.url);
    // Without this the second round would find the first round's file at once and compare stale
    // arguments.
    fs::remove(record / "args");
    events.done.clear();
    install(info(c.url));
    EXPECT_EQ(events.done, std::vector<bool>{true});
    EXPECT_EQ(server.requests().back().target, c.target);
    EXPECT_EQ(recorded_arguments(), expected_arguments("/opt/Tarvelle apps"));
    // The script writes cwd before it renames args into place, so once recorded_arguments() has
    // returned, cwd is complete. The folders are compared as file system objects because the same
    // folder can be spelled in different ways, for example through a link.
    EXPECT_TRUE(fs::equivalent(path_from_text(recorded_folder()), temp.path())) << recorded_folder();
    expect_private_program();
    EXPECT_EQ(test::read_file(installer()), installer_body);
  }
}

TEST_F(UpdateFlow, AnUnknownProgramFolderGivesAnEmptyDir) {
  install(info(), "");
  EXPECT_EQ(events.done, std::vector<bool>{true});
  EXPECT_EQ(recorded_arguments(), expected_arguments(""));
}

TEST_F(UpdateFlow, AnEarlierInstallerOfTheSameVersionIsOverwritten) {
  // On POSIX the old file is far longer than the script, so writing over it without truncating
  // would leave a tail of x and fail the content check.
  test::write_file(installer(), std::string(100000, 'x'));
#if !defined(_WIN32)
  // Starts from a mode that others can read and nobody can execute, so the install has to set the
  // permissions itself rather than keep those of the existing file.
  chmod(installer().c_str(), 0644);
#endif
  install(info());
  EXPECT_EQ(events.done, std::vector<bool>{true});
  EXPECT_EQ(test::read_file(installer()), installer_body);
  expect_private_program();
  EXPECT_EQ(recorded_arguments(), expected_arguments("/opt/Tarvelle apps"));
}

TEST_F(UpdateFlow, NothingReachesTheDiskUnlessTheDownloadIsVerified) {
  std::string changed = installer_body;
  // Flips a single bit and keeps the length, so only the digest can tell the difference.
  changed[changed.size() / 2] ^= 1;
  serve_installer(changed);
  install(info());
  // The body is the right one and would pass the digest check; the status alone must refuse it.
  server.serve("/files/setup", respond(404, installer_body));
  install(info());
  server.serve("/files/setup", respond(200, installer_body));
  install({"1.0.6", "http://downloads.test/files/setup", sha256_hex(installer_body)});
  EXPECT_EQ(events.done, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(files_in_temp(), 0u);
  // The first two installs reached the server and failed on what came back; the third names
  // another host.
  EXPECT_EQ(server.count("/files/setup"), 2u);
}

TEST_F(UpdateFlow, AFailedInstallSaysWhy) {
  struct Case {
    const char* name;
    // Run just before the row's install, because the rows share one address on the server and each
    // replaces what the previous row served.
    std::function<void()> arrange;
    UpdateInfo update;
    const char* reason;  // a part of describe()
  };
  std::string changed = installer_body;
  changed[0] ^= 1;
  // The info() calls run while the table is built and hash the unchanged installer_body, so the
  // altered file cannot match. The last row hashes the very text it serves: verification passes,
  // and the failure comes from starting the file.
  const Case cases[] = {
      {"another file", [&] { serve_installer(changed); }, info(), "SHA-256"},
      {"not found", [&] { server.serve("/files/setup", respond(404, installer_body)); }, info(),
       "cannot download: status other than 200"},
      {"plain http elsewhere", [&] { serve_installer(installer_body); },
       {"1.0.6", "http://downloads.test/files/setup", sha256_hex(installer_body)},
       "plain http is only allowed to this computer"},
      {"no program", [&] { serve_installer("not a program"); },
       {"1.0.6", server.origin() + "/files/setup", sha256_hex("not a program")}, "cannot start the installer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.done.clear();
    events.reasons.clear();
    c.arrange();
    install(c.update);
    EXPECT_EQ(events.done, std::vector<bool>{false});
    // Has to stop the test when the list is empty, since the next line reads its first entry.
    ASSERT_EQ(events.reasons.size(), 1u);
    EXPECT_NE(events.reasons[0].find(c.reason), std::string::npos) << events.reasons[0];
  }
}

TEST_F(UpdateFlow, AnInstallerThatCannotStartFailsAndStays) {
  // The text passes verification because info() hashes it too, but it has neither a #! line nor a
  // program header. Unlike a failed download, which leaves the folder empty, a verified file that
  // will not start stays on disk.
  installer_body = "not a program";
  serve_installer(installer_body);
  install(info());
  EXPECT_EQ(events.done, std::vector<bool>{false});
  EXPECT_EQ(test::read_file(installer()), installer_body);
}

TEST_F(UpdateFlow, AFileOrLinkPlantedUnderTheInstallerNameIsNotUsed) {
#if defined(_WIN32)
  // The temporary folder is the user's own here; what can stand in the way is a folder.
  fs::create_directory(installer());
  // The file inside gives the folder content that must survive, and keeps it from being removed as
  // an empty one.
  test::write_file(installer() / "keep", "keep");
  install(info());
  EXPECT_EQ(test::read_file(installer() / "keep"), "keep");
  EXPECT_EQ(events.done, std::vector<bool>{false});
#else
  const fs::path target = record / "target";
  test::write_file(target, "keep");
  // If the install wrote through this link, the target outside the temporary folder would be
  // overwritten; its unchanged text shows that it was not.
  fs::create_symlink(target, installer());
  install(info());
  EXPECT_EQ(test::read_file(target), "keep");
  // Giving a file to another user needs root, so this half runs only there and adds a second
  // failed install to the expected list.
  if (geteuid() == 0) {
    fs::remove(installer());
    test::write_file(installer(), "someone else's");
    ASSERT_EQ(chown(installer().c_str(), 65534, 65534), 0);
    install(info());
    EXPECT_EQ(test::read_file(installer()), "someone else's");
    EXPECT_EQ(events.done, (std::vector<bool>{false, false}));
  } else {
    EXPECT_EQ(events.done, std::vector<bool>{false});
  }
#endif
  EXPECT_FALSE(fs::exists(record / "args"));
}

// A trickling download, or one past the whole update's bound, fails; the user may try again.
TEST_F(UpdateFlow, ASlowOrEndlessDownloadFailsAndCanBeTriedAgain) {
  // Each row lets one limit trip and puts the other out of reach. Going by the row names, trickle
  // is in bytes a second: 2 is too slow for the two-second window, with the overall bound at 30
  // minutes. At 20000, the 2000000 bytes would take 100 seconds, so the two-second overall bound
  // ends it long before the 60-second window matters.
  struct Case {
    const char* name;
    size_t trickle;
    std::chrono::milliseconds window, whole;
  } cases[] = {{"2 bytes a second", 2, std::chrono::seconds(2), std::chrono::minutes(30)},
               {"steady but endless", 20000, std::chrono::seconds(60), std::chrono::seconds(2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    installer_body = std::string(2000000, 'i');
    auto slow = respond(200, installer_body);
    slow.trickle = c.trickle;
    serve_installer(slow);
    state.env.update.speed_window = c.window;
    state.env.update.whole_update = c.whole;
    // Taken after installer_body was replaced, so the digest fits the slow body and only the time
    // limits can fail the install.
    state.pending_update = info();
    // start_update_install sets this flag and does nothing while it is set, so the second row
    // would never start without the reset.
    state.update_in_progress = false;  // what the window does with the failure it reports
    events.done.clear();
    start_update_install(state);
    // Waits up to 30 seconds, well beyond the two-second limits, so a slow machine does not fail
    // the test.
    ASSERT_TRUE(desktop.wait_for_posts(1, 30000));
    desktop.run_posted();
    EXPECT_EQ(events.done, std::vector<bool>{false}) << "a failure, which lets the user try again";
    EXPECT_EQ(files_in_temp(), 0u);
  }
}

TEST_F(UpdateFlow, StartCheckPostsWhatItFindsAndIsSkippedWhileInstalling) {
  server.serve("/tl/version.json", respond(200, manifest(R"("1.0.6")", "/files/setup", DIGEST)));
  state.update_in_progress = true;
  // Must return without asking the server. The count of one at the end proves it, since the second
  // call accounts for that single request.
  start_update_check(state);
  state.update_in_progress = false;
  start_update_check(state);
  ASSERT_TRUE(desktop.wait_for_posts(1, 20000));
  // The result reaches events only here; until the posts are run, found stays empty.
  desktop.run_posted();
  ASSERT_EQ(events.found.size(), 1u);
  EXPECT_EQ(events.found[0].url, server.origin() + "/files/setup");
  EXPECT_EQ(server.count("/tl/version.json"), 1u);
}

TEST_F(UpdateFlow, StartInstallRunsOnceAndOnlyWithAPendingUpdate) {
  // With no pending update the call must leave the flag clear, or later installs would be blocked.
  start_update_install(state);
  EXPECT_FALSE(state.update_in_progress);
  EXPECT_EQ(desktop.pending_posts(), 0u);

  state.pending_update = info();
  start_update_install(state);
  EXPECT_TRUE(state.update_in_progress);
  // A second click while the first install runs: the flag turns it away, and the single request
  // counted below shows that nothing was downloaded twice.
  start_update_install(state);
  ASSERT_TRUE(desktop.wait_for_posts(1, 20000));
  desktop.run_posted();
  EXPECT_EQ(events.done, std::vector<bool>{true});
  // No folder is passed in this test; it is derived from the program_file that SetUp put into
  // state.env.
  EXPECT_EQ(recorded_arguments(), expected_arguments("/opt/Tarvelle apps"));
  EXPECT_EQ(server.count("/files/setup"), 1u);
}

}  // namespace
}  // namespace tarvelle
