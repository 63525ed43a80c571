// Address rules shared by the HTTP client, the update check and the page's links.
#include "update/update.h"

#include <vector>

#include "update/text_rules.h"

namespace tarvelle {

using update_text::ascii_lower;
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

bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view segment) { return segment == "." || equals_lower(segment, "%2e"); }

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_lower(segment, ".%2e") || equals_lower(segment, "%2e.") ||
         equals_lower(segment, "%2e%2e");
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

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
      if (!out.empty()) out.pop_back();
      ends_open = true;
    } else if (is_single_dot(segment)) {
      ends_open = true;
    } else {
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

bool is_loopback_host(std::string_view host) {
  if (host.size() == 9) {
    std::string lower = ascii_lower(std::string(host));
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
    if (!value || piece[0] == '+') return false;
    if (parts == 0 && *value != 127) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace tarvelle
