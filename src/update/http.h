#pragma once
// A plain HTTP GET for the update check and download.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/error.h"
#include "update/update.h"

namespace tarvelle {

struct HttpOptions {
  uint64_t body_limit = HTTP_BODY_LIMIT;
  std::chrono::seconds connect_timeout{60};  // resolve and connect
  std::chrono::seconds stall_timeout{30};    // send and receive without progress
  // A transfer slower than this on average over the window is given up.
  uint64_t min_bytes_per_second = 1024;
  std::chrono::milliseconds speed_window{60000};
  // The whole request, redirects included, ends by then (the default: never).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::string ca_file;  // certificate authorities for https in a PEM file; empty: the system's
};

// A failed request: the reason in message, operation "download".
inline std::unexpected<Error> http_failure(ErrorKind kind, std::string message) {
  return fail_with(kind, "download", std::move(message));
}

// The whole body of a 200 response, or failure.
[[nodiscard]] Result<std::string> http_get(const std::string& url, const HttpOptions& options = {});

// ---- The rules every HTTP edge follows (http_rules.cpp) ----

// One address of a request, checked: http or https, a host, a valid port, and plain http only
// to this computer (what is fetched may be run; anyone on the way could replace it).
struct HttpHop {
  UrlParts parts;
  HostPort target;
};
[[nodiscard]] Result<HttpHop> check_http_address(const std::string& address);
// The hop a redirect's Location (none: the header was missing) leads to by the shared policy;
// the chain takes the hop. Fails with the reason when the redirect is not to be followed.
[[nodiscard]] Result<HttpHop> follow_redirect(RedirectChain& chain, std::optional<std::string_view> location);

// The download's pace over the last speed_window, across every hop of one request: slower on
// average than min_bytes_per_second over a whole window is too slow (a minimum of 0: never).
class PaceWindow {
 public:
  using Clock = std::chrono::steady_clock;
  PaceWindow(const HttpOptions& options, Clock::time_point began);
  // Takes the bytes received in all by now; false once the transfer is too slow.
  [[nodiscard]] bool record(Clock::time_point now, uint64_t received);

 private:
  uint64_t min_rate_;
  Clock::duration window_;
  Clock::time_point began_;
  std::deque<std::pair<Clock::time_point, uint64_t>> samples_;  // bytes received by each time
};

}  // namespace tarvelle
