// The update server's bytes through the manifest, version and address rules: never crash, and
// whatever they accept keeps the promises the installer step relies on.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"
#include "update/update.h"

namespace {

constexpr std::string_view ORIGIN = "https://downloads.test";
constexpr std::string_view CURRENT = "1.0.5";

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_lower_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string join_version(const std::vector<uint32_t>& pieces) {
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(pieces[i]);
  }
  return text;
}

void check_manifest(std::string_view body) {
  auto info = tarvelle::read_manifest(body, ORIGIN, CURRENT);
  if (!info) return;
  // Only well-formed UTF-8 holding a JSON object can announce a release.
  check(tarvelle::is_well_formed_utf8(body));
  std::string_view text = body;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto object = tarvelle::parse_object(text);
  check(object.has_value());
  // The version is the member's own text, newer than ours.
  check(info->version == tarvelle::json_text(*object, "version"));
  auto remote = tarvelle::parse_version(info->version);
  auto current = tarvelle::parse_version(CURRENT);
  check(remote && current && tarvelle::compare_versions(*remote, *current) > 0);
  // The installer comes from the download server itself, and its digest can be compared.
  check(info->url.starts_with(std::string(ORIGIN) + "/"));
  check(tarvelle::url_origin(info->url) == ORIGIN);
  check(is_lower_hex_digest(info->sha256));
  // The version names the installer file: only digits, dots and plus signs, no empty piece.
  check(info->version.find_first_not_of("0123456789.+") == std::string::npos);
  check(info->version.find("..") == std::string::npos && !info->version.starts_with('.'));
}

// A manifest made of the input's first three lines as the version, url and digest texts, so that
// the rules of each member are explored directly rather than through JSON syntax.
std::string manifest_of_lines(std::string_view input) {
  std::string body = "{";
  const char* names[] = {"version", "url", "sha256"};
  for (const char* name : names) {
    auto cut = input.find('\n');
    std::string_view field = input.substr(0, cut);
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    if (body.size() > 1) body += ',';
    body += '"';
    body += name;
    body += "\":\"";
    for (char c : field) {
      if (c == '"' || c == '\\') {
        body += '\\';
        body += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        static constexpr char hex[] = "0123456789abcdef";
        body += "\\u00";
        body += hex[(c >> 4) & 0xF];
        body += hex[c & 0xF];
      } else {
        body += c;
      }
    }
    body += '"';
  }
  return body + "}";
}

void check_versions(std::string_view input) {
  // Two version texts: the input up to its first line break, and the rest.
  auto cut = input.find('\n');
  std::string_view first = input.substr(0, cut);
  std::string_view second = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  auto a = tarvelle::parse_version(first);
  auto b = tarvelle::parse_version(second);
  if (a) {
    check(!a->empty());
    // Written back in plain decimal, a version reads as the same pieces.
    check(tarvelle::parse_version(join_version(*a)) == a);
    check(tarvelle::compare_versions(*a, *a) == 0);
    check(first.find_first_not_of("0123456789.+") == std::string_view::npos);
  }
  if (a && b) {
    int ab = tarvelle::compare_versions(*a, *b);
    int ba = tarvelle::compare_versions(*b, *a);
    check((ab < 0 && ba > 0) || (ab > 0 && ba < 0) || (ab == 0 && ba == 0 && *a == *b));
  }
}

void check_address(std::string_view input) {
  auto parts = tarvelle::split_url(input);
  std::string origin = tarvelle::url_origin(input);
  if (!parts) {
    check(origin == "https://invalid");
  } else {
    // The pieces put back together are the address, split where the authority ends.
    std::string scheme = parts->secure ? "https://" : "http://";
    check(scheme + parts->authority + parts->rest == input);
    check(parts->authority.find_first_of("/?#") == std::string::npos);
    check(parts->rest.empty() || parts->rest.find_first_of("/?#") == 0);
    check(origin == scheme + parts->authority);
    check(tarvelle::split_url(origin).has_value());
    for (bool secure : {false, true}) {
      auto host_port = tarvelle::split_host_port(parts->authority, secure);
      if (!host_port) continue;
      check(host_port->port != 0);
      check(host_port->host == std::string_view(parts->authority).substr(0, parts->authority.find(':')));
      if (parts->authority.find(':') == std::string::npos) check(host_port->port == (secure ? 443 : 80));
    }
  }
  // Loopback, in dotted decimal, is exactly what the C library reads as 127.x.x.x (it takes the
  // strict form too: four decimal parts, no leading zeros); the named forms are checked apart.
  if (input.size() > 64 || input.find('\0') != std::string_view::npos) return;
  std::string host(input);
  bool loopback = tarvelle::is_loopback_host(host);
  std::string lower = host;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "localhost" || host == "::1" || host == "[::1]") {
    check(loopback);
    return;
  }
  unsigned char address[4];
  bool dotted = inet_pton(AF_INET, host.c_str(), address) == 1;
  check(loopback == (dotted && address[0] == 127));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_manifest(input);
  check_manifest(manifest_of_lines(input));
  check_versions(input);
  check_address(input);
  return 0;
}
