// The manifest and version rules: pure functions over the server's bytes.
#include "data/ascii.h"
#include "data/json.h"
#include "update/text_rules.h"
#include "update/update.h"

namespace tarvelle {
namespace {

using update_text::parse_unsigned;

// Upper-case digits fail here, so read_manifest lower-cases the text first; run_install later
// compares it byte for byte with the lower-case text from sha256_hex.
bool is_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint32_t>> parse_version(std::string_view text) {
  std::vector<uint32_t> pieces;
  // Every piece must be a number of its own, the one after the last dot included: "1.10" gives {1,
  // 10}, while "", "1..2" and "1.2." give none, because parse_unsigned refuses an empty piece.
  for (;;) {
    auto dot = text.find('.');
    auto value = parse_unsigned(text.substr(0, dot), UINT32_MAX);
    if (!value) return std::nullopt;
    pieces.push_back(*value);
    if (dot == std::string_view::npos) return pieces;
    text.remove_prefix(dot + 1);
  }
}

int compare_versions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  // When the shared pieces are equal, the longer version is the newer one, even if the extra piece
  // is zero: {1, 2} is older than {1, 2, 0}.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::optional<UpdateInfo> read_manifest(std::string_view body, std::string_view origin,
                                        std::string_view current_version) {
  if (!is_well_formed_utf8(body)) return std::nullopt;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  auto manifest = parse_object(body);
  if (!manifest) return std::nullopt;
  UpdateInfo info{json_text(*manifest, "version"), json_text(*manifest, "url"),
                  // Only ASCII hexadecimal digits pass the digest rule, and no other character
                  // lower-cases into them, so ASCII case decides as the full mapping would.
                  ascii_lower(json_text(*manifest, "sha256"))};
  if (info.url.starts_with('/')) info.url = std::string(origin) + info.url;
  auto remote = parse_version(info.version);
  auto current = parse_version(current_version);
  if (!remote || !current || compare_versions(*remote, *current) <= 0) return std::nullopt;
  // The closing slash ends the host name: without it, an origin on host "ab" would also accept an
  // address on host "abc".
  std::string prefix = std::string(origin) + "/";
  if (!info.url.starts_with(prefix)) return std::nullopt;
  if (!is_digest(info.sha256)) return std::nullopt;
  return info;
}

}  // namespace tarvelle
