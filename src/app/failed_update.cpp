// update-failed.txt, which the installer leaves beside the program: read from any bytes.
#include "app/failed_update.h"

#include "app/number_text.h"
#include "data/json.h"
#include "data/utf16.h"

namespace tarvelle {

namespace {

constexpr size_t SHOWN_VERSION_MAX = 24;

// The marker's text as UTF-8: UTF-16LE after its byte-order mark, else UTF-8 (mark optional).
std::optional<std::string> marker_text(std::string_view bytes) {
  // An odd byte at the end is left out: FF FE 41 00 42 gives just "A".
  if (bytes.starts_with("\xFF\xFE")) {
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return utf16_to_utf8(units);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!is_well_formed_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

// Lines are split at the line feed alone, so the carriage return of a CRLF ending is still at the
// back and is taken off here.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Letters, digits, ".", "-" and "+": a version, never a sentence smuggled into the notice.
bool is_plain_version(std::string_view text) {
  // A text that is too long is refused whole, not cut, so no half version is shown.
  if (text.empty() || text.size() > SHOWN_VERSION_MAX) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
              c == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// "version=1.4.0\r\nexit=5\r\n" gives version "1.4.0" and whatever parse_u32 makes of "5". Unknown
// keys and lines without "=" are passed over. With repeated keys the last exit line counts, while
// a version that is not plain leaves an earlier good one in place.
FailedUpdate parse_failed_update(std::string_view bytes) {
  FailedUpdate out;
  auto text = marker_text(bytes);
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    // The last line may lack a line break; npos + 1 would wrap to 0 and read the same text
    // forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    if (key == "version" && is_plain_version(value))
      out.version = std::string(value);
    else if (key == "exit")
      out.exit_code = parse_u32(value);
  }
  return out;
}

}  // namespace tarvelle
