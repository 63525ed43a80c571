// http_get over libcurl.
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "data/config.h"
#include "update/http.h"

namespace tarvelle {
namespace {

constexpr long READ_CHUNK = 65536;
constexpr uint64_t GROW_AT_ONCE = 16 * 1024 * 1024;

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    // A detached download may still run while the program exits; the TLS library must not
    // tear its global state down under it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return ready;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A large body faults in 2 MiB pages instead of 4 KiB ones where the system allows it, which
// for an installer of some hundred megabytes saves most of the time spent in page faults.
void advise_large(std::string& body) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
  if (body.capacity() < 4 * HUGE_PAGE) return;
  auto begin = (reinterpret_cast<uintptr_t>(body.data()) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  auto end = (reinterpret_cast<uintptr_t>(body.data()) + body.capacity()) & ~(HUGE_PAGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)body;
#endif
}

bool make_room(std::string& body, size_t capacity) {
  try {
    body.reserve(capacity);
  } catch (const std::exception&) {
    return false;
  }
  advise_large(body);
  return true;
}

struct Transfer {
  CURL* easy = nullptr;
  uint64_t limit = 0;
  std::string body;
  bool started = false;
  bool redirect = false;  // a redirect's own body is read and dropped
  bool not_ok = false;
  bool too_large = false;
  bool no_memory = false;
  // The bounds of the whole request: an average speed over a window, and a deadline.
  using Clock = std::chrono::steady_clock;
  std::optional<PaceWindow> pace;
  Clock::time_point deadline = Clock::time_point::max();
  uint64_t received = 0;  // over every hop of the request
  uint64_t hop_base = 0;  // received before this hop
  bool too_slow = false;
  bool too_late = false;
};

// Called by curl at least once a second: the whole request's speed and deadline are checked.
int on_progress(void* user, curl_off_t, curl_off_t now_down, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  const auto now = Transfer::Clock::now();
  if (now >= t.deadline) {
    t.too_late = true;
    return 1;
  }
  t.received = t.hop_base + static_cast<uint64_t>(now_down > 0 ? now_down : 0);
  if (!t.pace->record(now, t.received)) {
    t.too_slow = true;
    return 1;
  }
  return 0;
}

// Called with each piece of the body as it arrives; returning less than given ends the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.redirect) return length;
  if (!t.started) {
    t.started = true;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (is_redirect_status(status)) {
      t.redirect = true;
      return length;
    }
    if (status != 200) {
      t.not_ok = true;
      return 0;
    }
    // A declared length lets the body be held in one allocation, never over the limit.
    curl_off_t declared = -1;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0) {
      if (static_cast<uint64_t>(declared) > t.limit) {
        t.too_large = true;
        return 0;
      }
      if (!make_room(t.body, static_cast<size_t>(declared))) {
        t.no_memory = true;
        return 0;
      }
    }
  }
  if (length > t.limit - t.body.size()) {
    t.too_large = true;
    return 0;
  }
  if (t.body.capacity() - t.body.size() < length) {
    // Without a declared length: double while small; past that, take room for the limit at
    // once. Untouched room costs no memory, and a doubling copy of a large body would need
    // half as much again.
    uint64_t needed = t.body.size() + length;
    uint64_t doubled = std::min(std::max<uint64_t>(needed, 2 * uint64_t(t.body.capacity())), t.limit);
    bool room = (needed > GROW_AT_ONCE && make_room(t.body, static_cast<size_t>(t.limit))) ||
                make_room(t.body, static_cast<size_t>(doubled));
    if (!room) {
      t.no_memory = true;
      return 0;
    }
  }
  t.body.append(data, length);
  return length;
}

// The address curl is to fetch, built from the parts we checked so that curl cannot read the
// authority differently (user names, other ports).
Result<std::unique_ptr<CURLU, UrlDeleter>> build_url(const UrlParts& parts, const HostPort& target) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return http_failure(ErrorKind::Other, "out of memory");
  std::string_view rest = parts.rest;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string path, query;
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    path = std::string(rest.substr(0, question));
    query = std::string(rest.substr(question + 1));
  } else {
    path = std::string(rest);
  }
  if (path.empty()) path = "/";
  std::string port = std::to_string(target.port);
  CURLU* u = url.get();
  if (curl_url_set(u, CURLUPART_SCHEME, parts.secure ? "https" : "http", 0) != CURLUE_OK ||
      curl_url_set(u, CURLUPART_HOST, target.host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u, CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
      (!query.empty() && curl_url_set(u, CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK)) {
    return http_failure(ErrorKind::Invalid, "invalid address");
  }
  return url;
}

}  // namespace

Result<std::string> http_get(const std::string& address, const HttpOptions& options) {
  auto first = check_http_address(address);
  if (!first) return std::unexpected(first.error());
  if (!curl_ready()) return http_failure(ErrorKind::Other, "the HTTP library could not start");

  // curl sends "Accept: */*" unless told otherwise; we send no header of our own.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Accept:"));
  if (!headers) return http_failure(ErrorKind::Other, "out of memory");
  const std::string user_agent = "Tarvelle/" + std::string(AppVersion);

  Transfer transfer;
  transfer.limit = options.body_limit;
  transfer.pace.emplace(options, Transfer::Clock::now());
  transfer.deadline = options.deadline;

  // Redirects are followed here, hop by hop, so every address of the chain is checked first.
  RedirectChain chain(address);
  HttpHop hop = std::move(*first);
  for (;;) {
    auto url = build_url(hop.parts, hop.target);
    if (!url) return std::unexpected(url.error());
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return http_failure(ErrorKind::Other, "out of memory");
    transfer.easy = easy.get();
    transfer.started = false;
    transfer.redirect = false;
    transfer.hop_base = transfer.received;
    transfer.body.clear();
    char error_text[CURL_ERROR_SIZE] = {};

    // Time left for this hop (0: no bound, as curl reads it).
    const bool bounded = options.deadline != Transfer::Clock::time_point::max();
    const auto left = bounded ? std::chrono::duration_cast<std::chrono::milliseconds>(options.deadline -
                                                                                      Transfer::Clock::now())
                              : std::chrono::milliseconds(0);
    if (bounded && left.count() <= 0) return http_failure(ErrorKind::TimedOut, "the update took too long");

    CURL* e = easy.get();
    bool set = curl_easy_setopt(e, CURLOPT_CURLU, url->get()) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               // The Windows client's default bounds: 60 s to resolve and connect, 30 s of silence.
               curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(options.connect_timeout.count() * 1000)) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count())) ==
                   CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_BUFFERSIZE, READ_CHUNK) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
               curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
    if (set && !options.ca_file.empty()) set = curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
    if (!set) return http_failure(ErrorKind::Other, "the HTTP library refused an option");

    CURLcode result = curl_easy_perform(e);
    // curl's own time-out for the deadline may fire a moment before the deadline itself.
    const bool past_deadline = Transfer::Clock::now() + std::chrono::milliseconds(250) >= options.deadline;
    if (transfer.too_late || (bounded && result == CURLE_OPERATION_TIMEDOUT && past_deadline))
      return http_failure(ErrorKind::TimedOut, "the update took too long");
    if (transfer.too_slow) return http_failure(ErrorKind::TimedOut, "the download is too slow");
    if (transfer.not_ok) return http_failure(ErrorKind::Refused, "status other than 200");
    if (transfer.too_large) return http_failure(ErrorKind::TooLarge, "body over the limit");
    if (transfer.no_memory) return http_failure(ErrorKind::Other, "not enough memory for the body");
    if (result != CURLE_OK) {
      return http_failure(ErrorKind::Other, error_text[0] ? error_text : curl_easy_strerror(result));
    }
    long status = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
      return http_failure(ErrorKind::Refused, "status other than 200");
    }
    if (status == 200 && !transfer.redirect) return std::move(transfer.body);
    if (!is_redirect_status(status)) return http_failure(ErrorKind::Refused, "status other than 200");

    curl_header* location = nullptr;
    std::optional<std::string_view> where;
    if (curl_easy_header(e, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location) {
      where = location->value;
    }
    auto next = follow_redirect(chain, where);
    if (!next) return std::unexpected(next.error());
    hop = std::move(*next);
  }
}

}  // namespace tarvelle
