// Address rules shared by the HTTP client, the update check and the page's links.
#include "update/update.h"

#include <vector>

#include "data/ascii.h"
#include "update/text_rules.h"

namespace tarvelle {

using update_text::parse_unsigned;

std::optional<UrlParts> split_url(std::string_view text) {
  UrlParts parts;
  if (text.starts_with("https://")) {
    parts.secure = true;
    text.remove_prefix(8);
  } else if (text.starts_with("http://")) {
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  auto end = text.find_first_of("/?#");
  if (end == std::string_view::npos) end = text.size();
  parts.authority = std::string(text.substr(0, end));
  parts.rest = std::string(text.substr(end));
  return parts;
}

namespace {

bool is_single_dot(std::string_view segment) { return segment == "." || equals_ignoring_ascii_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") || equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Keeps the segments on a stack that ".." pops: "/a/./b/../c" goes through [a], [a, b] and [a] to
// [a, c] and gives "/a/c".
std::optional<std::string> normalized_url_path(std::string_view rest) {
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (path.find('\\') != std::string_view::npos) return std::nullopt;
  // Segments between slashes; a path that does not start with "/" is read as if it did.
  if (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string_view> out;
  bool ends_open = false;  // the last segment was "." or "..": the result ends with "/"
  for (;;) {
    size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    bool last = slash == std::string_view::npos;
    ends_open = false;
    if (is_double_dot(segment)) {
      // A ".." with nothing left to remove is dropped, so the path can't climb above the root:
      // "/../a" gives "/a".
      if (!out.empty()) out.pop_back();
      ends_open = true;
    } else if (is_single_dot(segment)) {
      ends_open = true;
    } else {
      // Empty segments are kept: "/a//b" stays as it is, and the empty last segment of "/a/" is
      // what preserves its final slash.
      out.push_back(segment);
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string result;
  for (std::string_view segment : out) {
    result += '/';
    result += segment;
  }
  if (ends_open || result.empty()) result += '/';
  return result;
}

std::string url_origin(std::string_view text) {
  auto parts = split_url(text);
  // update_server_set_up answers false for this host.
  if (!parts) return "https://invalid";
  return (parts->secure ? "https://" : "http://") + parts->authority;
}

std::optional<HostPort> split_host_port(std::string_view authority, bool secure) {
  auto colon = authority.find(':');
  if (colon == std::string_view::npos) return HostPort{std::string(authority), uint16_t(secure ? 443 : 80)};
  auto port = parse_unsigned(authority.substr(colon + 1), 65535);
  if (!port) return std::nullopt;
  // Port 0 means the scheme's default port, as it does for the Windows HTTP client.
  if (*port == 0) port = secure ? 443 : 80;
  return HostPort{std::string(authority.substr(0, colon)), static_cast<uint16_t>(*port)};
}

bool update_server_set_up(std::string_view api_base) {
  auto parts = split_url(api_base);
  if (!parts) return false;
  auto host = split_host_port(parts->authority, parts->secure);
  std::string name = ascii_lower(host ? host->host : parts->authority);
  while (name.ends_with('.')) name.pop_back();  // a fully qualified name's final dot
  // The dot in ".invalid" limits the match to whole labels: "a.invalid" is refused, "notinvalid"
  // is not.
  return !name.empty() && name != "invalid" && !name.ends_with(".invalid");
}

bool is_loopback_host(std::string_view host) {
  if (host.size() == 9) {
    std::string lower = ascii_lower(host);
    if (lower == "localhost") return true;
  }
  if (host == "::1" || host == "[::1]") return true;
  // Strict dotted decimal only, so that no other reading of the text (octal, short forms)
  // can name a different address.
  int parts = 0;
  std::string_view rest = host;
  for (;;) {
    auto dot = rest.find('.');
    auto piece = rest.substr(0, dot);
    if (piece.empty() || piece.size() > 3 || (piece.size() > 1 && piece[0] == '0')) return false;
    auto value = parse_unsigned(piece, 255);
    // parse_unsigned accepts a leading "+", which has no place in an address, so it is ruled out
    // here.
    if (!value || piece[0] == '+') return false;
    if (parts == 0 && *value != 127) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // Short forms such as "127.1" end with two parts and fail here, as do texts with five.
  return parts == 4;
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

namespace {

// An address's scheme word in lower case, when it has one ("HTTPS:" counts as https:).
std::optional<std::string> scheme_of(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // A "/" or "?" before the colon ends the search with no scheme, so "a/b:c" and "?t=1:2" are
    // read as relative references.
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return std::nullopt;
    scheme += letter ? static_cast<char>(c | 0x20) : c;
  }
  return scheme;
}

std::string without_fragment(std::string_view text) { return std::string(text.substr(0, text.find('#'))); }

}  // namespace

std::optional<std::string> resolve_location(std::string_view from, std::string_view location) {
  auto base = split_url(from);
  if (!base || has_control_character(location)) return std::nullopt;
  std::string ref = without_fragment(location);
  const std::string origin = (base->secure ? "https://" : "http://") + base->authority;
  // base_rest keeps the query for an empty reference, while base_path drops it for the references
  // that bring their own query or path.
  std::string base_rest = without_fragment(base->rest);
  std::string base_path = base_rest.substr(0, base_rest.find('?'));
  std::string resolved;
  if (auto scheme = scheme_of(ref)) {
    if (*scheme != "http" && *scheme != "https") return std::nullopt;
    // The lower-case scheme replaces the original one because split_url below knows no other
    // spelling. A reference without slashes after the scheme, such as "http:a", fails there and
    // gives none.
    resolved = *scheme + ref.substr(scheme->size());
  } else if (ref.starts_with("//")) {
    // Must be tested before the single slash, or "//host/a" would become a path on the base's own
    // host.
    resolved = (base->secure ? "https:" : "http:") + ref;
  } else if (ref.starts_with('/')) {
    resolved = origin + ref;
  } else if (ref.empty()) {
    resolved = origin + base_rest;
  } else if (ref.starts_with('?')) {
    resolved = origin + base_path + ref;
  } else {
    // A relative path: beside the last segment of the base's path.
    size_t slash = base_path.rfind('/');
    // With the base path "/a/b", "c" gives "/a/c"; with an empty base path it gives "/c".
    resolved = origin + (slash == std::string::npos ? std::string("/") : base_path.substr(0, slash + 1)) + ref;
  }
  // Whichever branch built the address, it is split again so that dot segments and backslashes are
  // handled in one place. Only the path is rewritten; the query is copied unchanged.
  auto parts = split_url(resolved);
  if (!parts) return std::nullopt;
  auto path = normalized_url_path(parts->rest);
  if (!path) return std::nullopt;
  std::string_view rest = parts->rest;
  size_t query = rest.find('?');
  return (parts->secure ? "https://" : "http://") + parts->authority + *path +
         std::string(query == std::string_view::npos ? std::string_view() : rest.substr(query));
}

namespace {

// An authority whose port can't be read counts as not loopback.
bool hop_is_loopback(const UrlParts& parts) {
  auto target = split_host_port(parts.authority, parts.secure);
  return target && is_loopback_host(target->host);
}

}  // namespace

// The first address is recorded, not judged. If it can't be split, the flags keep their defaults
// and follow refuses every hop, since it splits current_ again.
RedirectChain::RedirectChain(std::string_view first) : current_(first) {
  if (auto parts = split_url(first)) {
    plain_seen_ = !parts->secure;
    all_loopback_ = hop_is_loopback(*parts);
  }
}

bool RedirectChain::follow(std::string_view next) {
  if (redirects_ >= MAX_REDIRECTS) return false;
  auto from = split_url(current_);
  auto to = split_url(next);
  if (!from || !to) return false;
  if (from->secure && !to->secure) return false;
  // Both flags carry over from earlier hops: once plain http was seen, or a host outside this
  // computer, later hops can't undo it. From http on localhost to https on another host, plain is
  // true and loopback false, so the hop is refused; https between two outside hosts passes because
  // plain stays false.
  const bool plain = plain_seen_ || !to->secure;
  const bool loopback = all_loopback_ && hop_is_loopback(*to);
  if (plain && !loopback) return false;
  // The members change only after every test has passed, which keeps a refused hop from altering
  // the chain.
  plain_seen_ = plain;
  all_loopback_ = loopback;
  current_ = std::string(next);
  ++redirects_;
  return true;
}

}  // namespace tarvelle
