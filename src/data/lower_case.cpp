/*
 * Lower-cases UTF-8 text in two passes: the first decodes it to code points, the second maps each
 * one and appends the result as UTF-8. Decoding first lets the sigma rule look both ways from a
 * position. ASCII is mapped by arithmetic, capital sigma by its neighbours, the rest by binary
 * search, which needs the tables sorted.
 */
#include "data/lower_case.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "data/json.h"
#include "data/lower_case_tables.h"
#include "data/utf16.h"

namespace tarvelle {
namespace {

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

bool in_ranges(std::span<const unicode_tables::Range> ranges, char32_t cp) {
  // The search finds the first range starting after cp, so only the one before it can hold cp.
  // With ranges 10-20 and 30-40, 25 is checked against 10-20 and fails.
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
  // The index is signed so that stepping back from 0 gives -1 and ends the loop.
  for (auto i = static_cast<std::ptrdiff_t>(index) + step; i >= 0 && i < size; i += step) {
    const char32_t cp = text[static_cast<size_t>(i)];
    if (is_case_ignorable(cp)) continue;
    return is_cased(cp);
  }
  return false;
}

}  // namespace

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
      const bool final = cased_letter_beside(points, i, -1) && !cased_letter_beside(points, i, +1);
      append_utf8_code_point(out, final ? FINAL_SIGMA : SMALL_SIGMA);
      continue;
    }
    const auto& table = unicode_tables::LOWER_CASE;
    auto it = std::lower_bound(std::begin(table), std::end(table), cp,
                               [](const unicode_tables::LowerEntry& e, char32_t c) { return e.from < c; });
    // lower_bound may stop at a larger code point; without the equality test, an unmapped
    // character would take its neighbour's mapping.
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
