// The address and redirect rules of http_get, shared by its edges (libcurl, WinHTTP).
#include "update/http.h"

namespace tarvelle {

Result<HttpHop> check_http_address(const std::string& address) {
  auto parts = split_url(address);
  if (!parts) return http_failure(ErrorKind::Invalid, "not an http or https address");
  auto target = split_host_port(parts->authority, parts->secure);
  if (!target) return http_failure(ErrorKind::Invalid, "invalid port");
  if (target->host.empty()) return http_failure(ErrorKind::Invalid, "no host");
  if (!parts->secure && !is_loopback_host(target->host)) {
    return http_failure(ErrorKind::Refused, "plain http is only allowed to this computer");
  }
  // A user name in the authority would be taken as part of the host name: no such host.
  if (target->host.find('@') != std::string::npos) return http_failure(ErrorKind::Invalid, "no such host");
  return HttpHop{std::move(*parts), std::move(*target)};
}

Result<HttpHop> follow_redirect(RedirectChain& chain, std::optional<std::string_view> location) {
  if (!location) return http_failure(ErrorKind::Refused, "a redirect without a location");
  auto next = resolve_location(chain.current(), *location);
  if (!next) return http_failure(ErrorKind::Refused, "a redirect to no http or https address");
  if (chain.redirects() >= MAX_REDIRECTS) return http_failure(ErrorKind::Refused, "too many redirects");
  if (!chain.follow(*next)) return http_failure(ErrorKind::Refused, "a redirect the policy refuses: " + *next);
  return check_http_address(*next);
}

PaceWindow::PaceWindow(const HttpOptions& options, Clock::time_point began)
    : min_rate_(options.min_bytes_per_second), window_(options.speed_window), began_(began) {
  samples_.emplace_back(began, 0);
}

bool PaceWindow::record(Clock::time_point now, uint64_t received) {
  samples_.emplace_back(now, received);
  if (min_rate_ == 0 || now - began_ < window_) return true;
  // The oldest sample still a whole window back, and the bytes that came since.
  while (samples_.size() > 1 && now - samples_[1].first >= window_) samples_.pop_front();
  const auto span = now - samples_.front().first;
  const double seconds = std::chrono::duration<double>(span).count();
  const double rate = seconds > 0 ? static_cast<double>(received - samples_.front().second) / seconds : 0;
  return span < window_ || rate >= static_cast<double>(min_rate_);
}

}  // namespace tarvelle
