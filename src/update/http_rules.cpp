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

}  // namespace tarvelle
