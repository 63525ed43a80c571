/*
 * Turns texts that come from a page, a menu or a notice into forms the desktop can use: addresses
 * into files, file names into content types, suggested names into usable ones, labels and bodies
 * into the notation their readers expect. The functions share no state and may be called in any
 * order. Only resolve_ui_file() touches the disk; it checks the address as text first and the real
 * location afterwards.
 */
#include "app/linux/ui_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "data/ascii.h"

namespace tarvelle::linux_edge {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Never a digit's value, so the caller can tell a malformed escape from zero.
  return -1;
}

// Percent-decoding of one path segment; none for a malformed escape or a decoded NUL or
// separator (a segment must never turn into two).
std::optional<std::string> decode_segment(std::string_view segment) {
  std::string out;
  for (size_t i = 0; i < segment.size(); ++i) {
    char c = segment[i];
    if (c == '%') {
      // Both digits must be there: "%4" is refused, "%41" gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= segment.size()) return std::nullopt;
      int hi = hex_value(segment[i + 1]);
      int lo = hex_value(segment[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so "%2F" is refused just like a plain separator. Decoding happens
    // once: "%252F" becomes the harmless text "%2F".
    if (c == '\0' || c == '/' || c == '\\') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// Compares whole path components, so "/ui-old" is not inside "/ui" although the text begins the
// same. Both paths must be canonical, or links and dots would mislead it.
bool is_within(const std::filesystem::path& base, const std::filesystem::path& inner) {
  auto b = base.begin();
  auto i = inner.begin();
  for (; b != base.end(); ++b, ++i) {
    if (i == inner.end() || *b != *i) return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> resolve_ui_file(const std::filesystem::path& ui_folder,
                                                     std::string_view scheme, std::string_view host,
                                                     std::string_view address) {
  std::string prefix = std::string(scheme) + "://" + std::string(host) + "/";
  // Also keeps the substr below in range. The prefix ends in a slash, so a longer host name that
  // merely begins with ours does not match.
  if (address.size() < prefix.size()) return std::nullopt;
  // Scheme and host compare without letter case, as the URL rules say.
  if (!starts_with_ignoring_ascii_case(address, prefix)) return std::nullopt;
  std::string_view path = address.substr(prefix.size());
  // Cut off before decoding: an encoded "%3F" stays part of the file name.
  path = path.substr(0, path.find_first_of("?#"));
  std::filesystem::path relative;
  size_t pos = 0;
  // The "<=" lets an empty path, or the empty piece after a last slash, go through once; pos then
  // passes the end and the loop stops.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    auto segment = decode_segment(path.substr(pos, end - pos));
    if (!segment) return std::nullopt;
    // The segment is already decoded here, so "%2e%2e" is caught as well. Empty and "." segments
    // are skipped, which makes "a//./b" the same as "a/b".
    if (*segment == "..") return std::nullopt;
    if (!segment->empty() && *segment != ".") relative /= *segment;
    pos = end + 1;
  }
  if (relative.empty()) relative = "index.html";
  std::error_code ec;
  // Resolves symbolic links and fails for what does not exist. The folder is resolved too, so a
  // link on the way to it does not make its own files look foreign.
  auto base = std::filesystem::canonical(ui_folder, ec);
  if (ec) return std::nullopt;
  auto file = std::filesystem::canonical(base / relative, ec);
  if (ec || !is_within(base, file)) return std::nullopt;
  // A folder is within the base as well, but only a regular file can be served.
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file;
}

std::string mime_type_for(std::string_view file_name) {
  // The size is written out: a new entry needs a higher number.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> TYPES{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"xml", "application/xml"},
  }};
  auto dot = file_name.rfind('.');
  auto slash = file_name.rfind('/');
  // In "v1.2/readme" the last dot belongs to the folder, so the name has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string ext = ascii_lower(file_name.substr(dot + 1));
  for (const auto& [e, type] : TYPES) {
    if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

std::string dbusmenu_label(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      // The doubled form is tested first, or "&&" would become two marks. "Save && &Quit_now"
      // gives "Save & _Quit__now"; an "&" at the very end marks nothing and is dropped.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      } else if (i + 1 < text.size()) {
        out.push_back('_');  // the mnemonic mark
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string safe_download_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested) {
    // Without the cast, the bytes of UTF-8 letters would be negative where char is signed and
    // would be dropped as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    name.push_back(c);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
  // Leaves room for the " (n)" that numbered_name() adds below the usual limit of 255 bytes.
  if (name.size() > 200) name.resize(200);
  // Tested last, as names such as ".." are empty only after the trimming.
  if (name.empty()) name = "download";
  return name;
}

std::string numbered_name(std::string_view name, int n) {
  if (n <= 0) return std::string(name);
  auto dot = name.rfind('.');
  // A leading dot is no extension: ".profile" with 1 gives ".profile (1)".
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  // "archive.tar.gz" keeps its double extension together.
  if (dot != name.size()) {
    auto before = name.substr(0, dot).rfind('.');
    // For "archive.tar.gz" dot is 11 and before is 7; the piece between them is ".tar", so the
    // number goes in at 7: "archive (1).tar.gz".
    if (before != std::string_view::npos && before > 0 && name.substr(before, dot - before) == ".tar") dot = before;
  }
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

std::string notice_body(std::string_view text, bool server_reads_markup) {
  if (!server_reads_markup) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // One pass over the source text, so the ampersands that the escapes bring in are not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tarvelle::linux_edge
