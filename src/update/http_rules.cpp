// The address and redirect rules of http_get, shared by its edges (libcurl, WinHTTP).
#include "update/http.h"

namespace tarvelle {

std::expected<HttpHop, HttpError> check_http_address(const std::string& address) {
  auto parts = split_url(address);
  if (!parts) return std::unexpected(HttpError{"not an http or https address"});
  auto target = split_host_port(parts->authority, parts->secure);
  if (!target) return std::unexpected(HttpError{"invalid port"});
  if (target->host.empty()) return std::unexpected(HttpError{"no host"});
  if (!parts->secure && !is_loopback_host(target->host)) {
    return std::unexpected(HttpError{"plain http is only allowed to this computer"});
  }
  // A user name in the authority would be taken as part of the host name: no such host.
  if (target->host.find('@') != std::string::npos) return std::unexpected(HttpError{"no such host"});
  return HttpHop{std::move(*parts), std::move(*target)};
}

std::expected<HttpHop, HttpError> follow_redirect(RedirectChain& chain, std::optional<std::string_view> location) {
  if (!location) return std::unexpected(HttpError{"a redirect without a location"});
  auto next = resolve_location(chain.current(), *location);
  if (!next) return std::unexpected(HttpError{"a redirect to no http or https address"});
  if (chain.redirects() >= MAX_REDIRECTS) return std::unexpected(HttpError{"too many redirects"});
  if (!chain.follow(*next)) return std::unexpected(HttpError{"a redirect the policy refuses: " + *next});
  return check_http_address(*next);
}

}  // namespace tarvelle
