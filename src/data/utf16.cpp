/*
 * Converts text between UTF-8, UTF-16 and the platform's wide characters, putting U+FFFD in place
 * of what is ill-formed. UTF-8 is decoded one code point per call, and the functions that read it
 * loop until the position reaches the end. The wide conversions go through UTF-16 where wchar_t
 * has that size, and elsewhere treat each wide character as one code point.
 */
#include "data/utf16.h"

#include "data/json.h"

namespace tarvelle {

char32_t next_utf8_code_point(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t length = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes, checked after decoding to refuse overlong
  // forms: E0 80 80 decodes to 0, below 0x800.
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // A failure moves pos by one byte only, so the bytes after it are decoded afresh: E2 82 at the
  // end of the text gives two U+FFFD.
  if (pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (size_t i = 1; i < length; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return cp;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The ++i consumes the low half, so the loop goes on after the pair.
      append_utf8_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8_code_point(out, 0xFFFD);
    } else {
      append_utf8_code_point(out, unit);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = next_utf8_code_point(text, pos);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::wstring utf8_to_wide(std::string_view text) {
  std::wstring out;
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    const std::u16string units = utf8_to_utf16(text);
    out.assign(units.begin(), units.end());
  } else {
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out += static_cast<wchar_t>(next_utf8_code_point(text, pos));
  }
  return out;
}

std::string wide_to_utf8(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    // The units are copied because a wstring_view does not convert to a u16string_view, even where
    // both hold 16-bit units.
    return utf16_to_utf8(std::u16string(text.begin(), text.end()));
  } else {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
      const auto cp = static_cast<char32_t>(c);
      append_utf8_code_point(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? char32_t{0xFFFD} : cp);
    }
    return out;
  }
}

}  // namespace tarvelle
