// http_get against a real server on 127.0.0.1, and sha256_hex.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <winhttp.h>
#else
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/utf16.h"
#include "update/http.h"
#include "update/sha256.h"
#include "temp_dir.h"
#include "update_server.h"

namespace tarvelle {
namespace {

using test::respond;
using test::ServedResponse;
using test::UpdateServer;

HttpOptions limited(uint64_t limit) {
  HttpOptions options;
  options.body_limit = limit;
  return options;
}

HttpOptions impatient() {
  HttpOptions options;
  options.stall_timeout = std::chrono::seconds(1);
  return options;
}

#if defined(_WIN32)
// WinHTTP takes its proxy from the system's settings; the tests' fresh Wine prefix has none.
class UpdateHttp : public ::testing::Test {
 protected:
  UpdateServer server;
};

// The Python HTTPS server of tests/support, with a self-signed certificate in its folder.
// Under Wine it is the build machine's Python, started through Wine's support for Unix
// programs; it cannot share our standard streams, so it talks through files in a folder whose
// Unix name Wine tells us.
class TlsServer {
 public:
  TlsServer() {
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return;  // not under Wine: no such server here
    char* folder = unix_name(certs_.path().c_str());
    if (folder == nullptr) return;
    std::wstring command = L"Z:\\usr\\bin\\python3 \"" + utf8_to_wide(std::string(TARVELLE_SOURCE_DIR)) +
                           L"/tests/support/update_tls_server.py\" \"" + utf8_to_wide(folder) + L"\" --files";
    HeapFree(GetProcessHeap(), 0, folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 300 && !std::filesystem::exists(certs_ / "port"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = test::read_file(certs_ / "port");
    port_ = text.empty() ? 0 : std::stoi(text);
  }
  ~TlsServer() { test::write_file(certs_ / "stop", ""); }
  int port() const { return port_; }

 private:
  test::TempDir certs_;
  int port_ = 0;
};
#else
// Sets or removes one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Whatever proxy the machine has, the test server is reached directly unless a test says so.
class UpdateHttp : public ::testing::Test {
 protected:
  ScopedEnv no_proxy_{"no_proxy", "127.0.0.1,localhost"};
  ScopedEnv http_proxy_{"http_proxy", nullptr};
  ScopedEnv all_proxy_{"all_proxy", nullptr};
  UpdateServer server;
};

// The Python HTTPS server of tests/support, with a self-signed certificate in its folder.
class TlsServer {
 public:
  TlsServer() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = std::string(TARVELLE_SOURCE_DIR) + "/tests/support/update_tls_server.py";
    std::string folder = certs_.path().string();
    char* argv[] = {const_cast<char*>("python3"), script.data(), folder.data(), nullptr};
    if (posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = line.empty() ? 0 : std::stoi(line);
  }
  ~TlsServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  std::string ca_file() const { return (certs_ / "cert.pem").string(); }

 private:
  test::TempDir certs_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

#endif

// The pace rule both HTTP edges share, on a clock of its own: bytes received in all at each
// second; the first second at which the transfer counts as too slow.
TEST(PaceWindow, TooSlowOnlyOverAWholeWindow) {
  struct Case {
    const char* name;
    uint64_t min_rate;
    std::vector<uint64_t> received;  // one sample a second, from the first second on
    std::optional<size_t> slow_at;   // the second at which record() first says too slow
  };
  const auto steady = [](uint64_t per_second, size_t seconds) {
    std::vector<uint64_t> v;
    for (size_t i = 1; i <= seconds; ++i) v.push_back(per_second * i);
    return v;
  };
  std::vector<uint64_t> burst_then_stall(5, 0);
  for (size_t i = 0; i < 5; ++i) burst_then_stall[i] = 10000 * (i + 1);
  burst_then_stall.resize(30, 50000);
  std::vector<uint64_t> slow_start_then_fast(12, 0);
  for (size_t i = 12; i < 30; ++i) slow_start_then_fast.push_back(100000 * (i - 11));
  const Case cases[] = {
      {"steady above the minimum", 1000, steady(2000, 30), std::nullopt},
      {"exactly the minimum", 1000, steady(1000, 30), std::nullopt},
      {"nothing at all", 1000, std::vector<uint64_t>(30, 0), 10},
      {"below the minimum", 1000, steady(900, 30), 10},
      {"a burst, then a stall as long as the window", 1000, burst_then_stall, 15},
      {"no minimum", 0, std::vector<uint64_t>(30, 0), std::nullopt},
      {"a start slower than the minimum for a whole window", 1000, slow_start_then_fast, 10},
  };
  HttpOptions options;
  options.speed_window = std::chrono::seconds(10);
  for (const auto& c : cases) {
    options.min_bytes_per_second = c.min_rate;
    const auto began = PaceWindow::Clock::time_point{} + std::chrono::hours(1);
    PaceWindow pace(options, began);
    std::optional<size_t> slow_at;
    for (size_t i = 0; i < c.received.size() && !slow_at; ++i)
      if (!pace.record(began + std::chrono::seconds(i + 1), c.received[i])) slow_at = i + 1;
    EXPECT_EQ(slow_at, c.slow_at) << c.name;
  }
}

TEST_F(UpdateHttp, SendsAPlainGetWithOnlyHostAndUserAgent) {
  server.serve("/files/a", respond(200, "payload"));
  auto body = http_get(server.origin() + "/files/a?x=1&y=2");
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(*body, "payload");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/files/a?x=1&y=2");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(server.port())}, {"User-Agent", "Tarvelle/1.0.5"}};
#if defined(_WIN32)
  expected.emplace_back("Connection", "Keep-Alive");  // WinHTTP's own, always sent
#endif
  auto headers = requests[0].headers;
  std::sort(headers.begin(), headers.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(headers, expected);
}

ServedResponse redirect(int status, const std::string& location) {
  auto response = respond(status, "moved");
  response.headers = {{"Location", location}};
  return response;
}

TEST_F(UpdateHttp, AnyStatusBut200AndTheRedirectsFails) {
  server.serve("/elsewhere", respond(200, "moved here"));
  for (int status : {404, 500, 201, 204, 300, 304, 305}) {
    SCOPED_TRACE(status);
    server.serve("/x", redirect(status, server.origin() + "/elsewhere"));
    EXPECT_FALSE(http_get(server.origin() + "/x"));
  }
  EXPECT_EQ(server.count("/elsewhere"), 0u);
}

// Redirects as the Windows client follows them by default: the five statuses, any form of
// Location, at most ten in a row.
TEST_F(UpdateHttp, RedirectsAreFollowed) {
  server.serve("/files/setup", respond(200, "the installer"));
  server.serve("/dl/files/setup", respond(200, "the installer"));  // "files/setup" beside /dl/latest
  struct Case {
    int status;
    std::string location;
  } cases[] = {
      {301, server.origin() + "/files/setup"}, {302, "/files/setup"},     {303, "files/setup"},
      {307, "../files/./setup"},               {308, "//127.0.0.1:" + std::to_string(server.port()) + "/files/setup"},
      {302, "HTTP://localhost:" + std::to_string(server.port()) + "/files/setup#part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.location);
    server.serve("/dl/latest", redirect(c.status, c.location));
    auto got = http_get(server.origin() + "/dl/latest?v=1");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "the installer");
  }
  // Ten redirects in a row are followed; an eleventh is one too many.
  for (int n = 1; n <= 11; ++n)
    server.serve("/hop" + std::to_string(n), redirect(302, "/hop" + std::to_string(n + 1)));
  server.serve("/hop11", respond(200, "after ten"));
  auto ten = http_get(server.origin() + "/hop1");
  ASSERT_TRUE(ten) << ten.error().message;
  EXPECT_EQ(*ten, "after ten");
  server.serve("/hop11", redirect(302, "/hop12"));
  server.serve("/hop12", respond(200, "after eleven"));
  auto eleven = http_get(server.origin() + "/hop1");
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().message, "too many redirects");
  EXPECT_EQ(server.count("/hop12"), 0u);
}

// Plain http only while every hop is on this computer; never from https to http.
TEST_F(UpdateHttp, RedirectsThePolicyRefuses) {
  server.serve("/ok", respond(200, "ok"));
  for (const std::string& location : {std::string("https://updates.example.invalid/ok"), std::string("http://10.1.2.3/ok"),
                                      std::string("ftp://127.0.0.1/ok"), std::string("javascript:alert(1)")}) {
    SCOPED_TRACE(location);
    server.serve("/away", redirect(302, location));
    auto got = http_get(server.origin() + "/away");
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("redirect"), std::string::npos) << got.error().message;
  }
#if !defined(_WIN32)
  // From https to http and back across the TLS server, which only Linux can be told to trust.
  TlsServer tls;
  ASSERT_NE(tls.port(), 0) << "the HTTPS test server did not start";
  HttpOptions trusting;
  trusting.ca_file = tls.ca_file();
  const std::string secure = "https://127.0.0.1:" + std::to_string(tls.port());
  auto down = http_get(secure + "/redirect?to=" + server.origin() + "/ok", trusting);
  ASSERT_FALSE(down);
  EXPECT_NE(down.error().message.find("redirect"), std::string::npos) << down.error().message;
  auto across = http_get(secure + "/redirect?to=https://localhost:" + std::to_string(tls.port()) + "/secure", trusting);
  ASSERT_TRUE(across) << across.error().message;
  EXPECT_EQ(*across, "secure");
#endif
  EXPECT_EQ(server.count("/ok"), 0u);
}

// A download that trickles is given up, and so is one that outlives its deadline, however
// steadily it comes.
TEST_F(UpdateHttp, ASlowDownloadAndALongUpdateAreGivenUp) {
  ServedResponse trickle = respond(200, std::string(100000, 't'));
  trickle.trickle = 20;  // 20 bytes a second
  server.serve("/trickle", trickle);
  HttpOptions slow;
  slow.speed_window = std::chrono::seconds(2);
  auto started = std::chrono::steady_clock::now();
  auto got = http_get(server.origin() + "/trickle", slow);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "the download is too slow");
  // Only a guard against hanging; not a speed measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  ServedResponse steady = respond(200, std::string(1000000, 's'));
  steady.trickle = 20000;  // fast enough for the speed rule, too slow for the deadline
  server.serve("/steady", steady);
  HttpOptions late;
  late.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  got = http_get(server.origin() + "/steady", late);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "the update took too long");
}

TEST_F(UpdateHttp, BodyLimitIsInclusiveAndEnforcedWhileReading) {
  struct Case {
    uint64_t limit;
    size_t size;
    bool chunked;
    bool ok;
  };
  const Case cases[] = {
      {1000, 1000, false, true}, {1000, 1001, false, false}, {1000, 1000, true, true},
      {1000, 1001, true, false}, {0, 0, false, true},        {200000, 200000, true, true},
      {200000, 200001, true, false},
      // Past 16 MiB an undeclared length takes room for the whole limit at once.
      {20 << 20, 20 << 20, true, true},      {20 << 20, (20 << 20) + 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit << (c.chunked ? ", chunked" : ""));
    std::string body(c.size, 'b');
    if (c.size > 0) body.back() = 'e';
    server.serve("/body", respond(200, body, c.chunked));
    auto got = http_get(server.origin() + "/body", limited(c.limit));
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, body);
    }
  }
}

TEST_F(UpdateHttp, AStalledServerIsGivenUpOn) {
  ServedResponse silent;
  silent.stall = true;
  server.serve("/silent", silent);
  ServedResponse half;
  half.body = std::make_shared<const std::string>(100000, 'h');
  half.stall_after = 50000;
  server.serve("/half", half);
  for (const char* path : {"/silent", "/half"}) {
    SCOPED_TRACE(path);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(http_get(server.origin() + path, impatient()));
    // Only a guard against hanging on the 30-second default; not a speed measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }
}

TEST_F(UpdateHttp, PortRule) {
  server.serve("/p", respond(200, "port"));
  const std::string port = std::to_string(server.port());
  for (const std::string& authority : {"127.0.0.1:" + port, "127.0.0.1:+" + port, "127.0.0.1:00" + port,
                                       "localhost:" + port}) {
    SCOPED_TRACE(authority);
    auto got = http_get("http://" + authority + "/p");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "port");
  }
  for (const std::string& address :
       {std::string("http://127.0.0.1:/p"), std::string("http://127.0.0.1:65536/p"),
        "http://127.0.0.1:-" + port + "/p", "http://127.0.0.1:" + port + "x/p", std::string("http://:80/p"),
        std::string("ftp://127.0.0.1/p"), std::string("HTTP://127.0.0.1/p")}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(http_get(address));
  }
  EXPECT_EQ(server.requests().size(), 4u);
}

#if !defined(_WIN32)
TEST_F(UpdateHttp, HonoursTheSystemProxy) {
  server.serve("/via", respond(200, "proxied"));
  ScopedEnv proxy("http_proxy", server.origin().c_str());
  ScopedEnv direct("no_proxy", nullptr);
  auto got = http_get("http://localhost:9/via?q");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, "proxied");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "http://localhost:9/via?q");
}

#endif

// Through a proxy that would answer anything, refused addresses must not produce a request.
TEST_F(UpdateHttp, PlainHttpToAnotherComputerIsRefusedBeforeAnyConnection) {
  server.serve("/x", respond(200, "should not be fetched"));
#if !defined(_WIN32)
  ScopedEnv proxy("http_proxy", server.origin().c_str());
  ScopedEnv direct("no_proxy", nullptr);
#endif
  for (const char* address : {"http://downloads.test/x", "http://127.0.0.1.downloads.test/x",
                              "http://0177.0.0.1/x", "http://10.0.0.1/x", "http://user@127.0.0.1/x"}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(http_get(address));
  }
  EXPECT_TRUE(server.requests().empty());
}

#if defined(_WIN32)
// The control for the refusal below: the same request with every certificate check switched
// off, so that a refusal means the certificate and not a secure channel that cannot be made.
bool answers_without_certificate_checks(const std::string& host, int port) {
  struct Closer {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
  };
  using Handle = std::unique_ptr<void, Closer>;
  Handle session(WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  Handle connection(WinHttpConnect(session.get(), utf8_to_wide(host).c_str(), static_cast<INTERNET_PORT>(port), 0));
  if (!connection) return false;
  Handle request(WinHttpOpenRequest(connection.get(), L"GET", L"/secure", nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return false;
  DWORD unchecked = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  DWORD status = 0;
  DWORD size = sizeof status;
  return WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &unchecked, sizeof unchecked) &&
         WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
         WinHttpReceiveResponse(request.get(), nullptr) &&
         WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) &&
         status == 200;
}

// A server whose certificate nobody vouches for is refused, by address and by name, though it
// answers once nothing is checked. (The case of a trusted certificate cannot be set up here:
// Wine takes its trusted roots from the build machine's list, not from the user's store.)
TEST_F(UpdateHttp, HttpsVerifiesTheServersCertificate) {
  TlsServer tls;
  ASSERT_NE(tls.port(), 0) << "the HTTPS test server did not start";
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    ASSERT_TRUE(answers_without_certificate_checks(host, tls.port()));
    EXPECT_FALSE(http_get(std::string("https://") + host + ":" + std::to_string(tls.port()) + "/secure"));
  }
}
#else
TEST_F(UpdateHttp, HttpsVerifiesTheServersCertificate) {
  TlsServer tls;
  ASSERT_NE(tls.port(), 0) << "the HTTPS test server did not start";
  const std::string address = "https://127.0.0.1:" + std::to_string(tls.port()) + "/secure";
  auto untrusted = http_get(address);
  EXPECT_FALSE(untrusted);
  HttpOptions trusting;
  trusting.ca_file = tls.ca_file();
  auto trusted = http_get(address, trusting);
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_EQ(*trusted, "secure");
  auto by_name = http_get("https://localhost:" + std::to_string(tls.port()) + "/secure", trusting);
  ASSERT_TRUE(by_name) << by_name.error().message;
  EXPECT_FALSE(http_get("https://127.0.0.1:" + std::to_string(tls.port()) + "/missing", trusting));
}
#endif

TEST(UpdateSha256, KnownDigests) {
  struct Case {
    std::string bytes;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.bytes), c.hex) << c.bytes.size() << " bytes";
}

}  // namespace
}  // namespace tarvelle
