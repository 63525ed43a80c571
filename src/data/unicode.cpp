/*
 * Converts text between UTF-8, UTF-16 and wide characters, and lower-cases it with the full
 * Unicode mapping. UTF-8 input goes through one decoder that returns a code point per call and
 * advances the caller's position, so callers loop until the position reaches the end. The encoders
 * then write those code points as UTF-16 units, wide characters or UTF-8. Lower-casing decodes the
 * whole text first, because the form of a sigma depends on the letters on both sides of it.
 */
#include "data/unicode.h"

#include <algorithm>
#include <span>
#include <vector>

#include "data/json.h"
#include "data/lower_case_tables.h"

namespace tarvelle {
namespace {

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

// The ranges must be sorted and must not overlap: the search finds the first range starting above
// cp, so the one before it is the only range that can hold cp. An empty table gives false.
bool in_ranges(std::span<const unicode_tables::Range> ranges, char32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const unicode_tables::Range& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

bool is_cased(char32_t cp) { return in_ranges(unicode_tables::CASED, cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(unicode_tables::CASE_IGNORABLE, cp); }

// Whether a cased letter lies in the direction step from index, past case-ignorable ones. A
// character that is both cased and case-ignorable is passed over, as ICU does.
bool cased_letter_beside(const std::vector<char32_t>& text, size_t index, std::ptrdiff_t step) {
  const auto size = static_cast<std::ptrdiff_t>(text.size());
  // The index is signed so that the walk to the left can end at -1; a size_t would wrap around.
  for (auto i = static_cast<std::ptrdiff_t>(index) + step; i >= 0 && i < size; i += step) {
    const char32_t cp = text[static_cast<size_t>(i)];
    if (is_case_ignorable(cp)) continue;
    return is_cased(cp);
  }
  return false;
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D and its lower ten bits 0x200
    // give 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

template <typename Unit>
std::string utf16_units_to_utf8(std::basic_string_view<Unit> text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = static_cast<char16_t>(text[i]);
    // A high surrogate counts only with a low one right after it. Otherwise it is replaced below,
    // and the next unit is still looked at on its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8_code_point(out, unit >= 0xD800 && unit <= 0xDFFF ? REPLACEMENT_CHARACTER : unit);
  }
  return out;
}

}  // namespace

// Paths hold bytes (POSIX) or wide characters (Windows); one of these fits.
[[maybe_unused]] static std::string native_to_utf8(const std::string& native) { return native; }
[[maybe_unused]] static std::string native_to_utf8(const std::wstring& native) { return wide_to_utf8(native); }

// pos must be below text.size(), as the lead byte is read unchecked. Each call moves pos by at
// least one byte, which is what ends the callers' loops.
char32_t next_utf8_code_point(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) -> unsigned { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(pos++);
  if (lead < 0x80) return lead;
  size_t trail = 0;
  char32_t cp = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the first trail byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return REPLACEMENT_CHARACTER;
  }
  // The narrowed range holds for the first trail byte only; the step widens it again. ED A0 80, an
  // encoded surrogate, fails at A0 and so gives three U+FFFD, one per byte.
  for (size_t i = 0; i < trail; ++i, low = 0x80, high = 0xBF) {
    // Text cut short gives one replacement for the bytes already passed: E2 82 at the end is a
    // single U+FFFD.
    if (pos >= text.size()) return REPLACEMENT_CHARACTER;
    const unsigned c = byte(pos);
    if (c < low || c > high) return REPLACEMENT_CHARACTER;  // this byte starts the next piece
    cp = (cp << 6) | (c & 0x3F);
    ++pos;
  }
  return cp;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) append_utf16(out, next_utf8_code_point(text, pos));
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) { return utf16_units_to_utf8(text); }

std::wstring utf8_to_wide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  if constexpr (sizeof(wchar_t) == 2) {
    for (char16_t unit : utf8_to_utf16(text)) out += static_cast<wchar_t>(unit);
  } else {
    for (size_t pos = 0; pos < text.size();) out += static_cast<wchar_t>(next_utf8_code_point(text, pos));
  }
  return out;
}

std::string wide_to_utf8(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return utf16_units_to_utf8(text);
  } else {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
      const auto cp = static_cast<char32_t>(c);
      // A negative wchar_t turns into a huge value in the cast above, so it is replaced too.
      append_utf8_code_point(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? REPLACEMENT_CHARACTER : cp);
    }
    return out;
  }
}

// The type of native() picks the overload at compile time.
std::string path_to_utf8(const std::filesystem::path& path) { return native_to_utf8(path.native()); }

std::string to_lower_full(std::string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) points.push_back(next_utf8_code_point(text, pos));

  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t cp = points[i];
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
      continue;
    }
    if (cp == CAPITAL_SIGMA) {
      // The neighbours are looked up in the undecorated input, not in the output. The last letter
      // of "ΟΔΟΣ" has a letter before it and none after, so it becomes U+03C2; a lone "Σ" becomes
      // U+03C3.
      const bool final = cased_letter_beside(points, i, -1) && !cased_letter_beside(points, i, +1);
      append_utf8_code_point(out, final ? FINAL_SIGMA : SMALL_SIGMA);
      continue;
    }
    const auto& table = unicode_tables::LOWER_CASE;
    // The table must be sorted by from. The search gives the first entry not below cp, so a
    // different from means cp has no mapping and stays as it is.
    auto it = std::lower_bound(std::begin(table), std::end(table), cp,
                               [](const unicode_tables::LowerEntry& e, char32_t c) { return e.from < c; });
    if (it == std::end(table) || it->from != cp) {
      append_utf8_code_point(out, cp);
      continue;
    }
    append_utf8_code_point(out, it->to);
    if (it->second != 0) append_utf8_code_point(out, it->second);
  }
  return out;
}

}  // namespace tarvelle
