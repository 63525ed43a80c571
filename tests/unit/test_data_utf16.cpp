// Text between UTF-8 and UTF-16: whole characters through, ill-formed input as U+FFFD.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/error.h"
#include "data/utf16.h"

namespace tarvelle {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(DataUtf16, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"C:\\Users\\Ana", "C:\\Users\\Ana"},
      {u"\u00ED\u03A3\u20AC", "\xC3\xAD\xCE\xA3\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D}, FFFD},                                  // lone high at the end
      {std::u16string{0xDE00, u'a'}, FFFD + "a"},                      // lone low
      {std::u16string{0xD83D, u'a'}, FFFD + "a"},                      // high, then no low
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, FFFD + "\xF0\x9F\x98\x80"},
      {std::u16string{0xDE00, 0xD83D}, FFFD + FFFD},                   // a pair in the wrong order
      {std::u16string{u'a', 0, u'b'}, std::string("a\0b", 3)},         // zero units stay
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out);
}

TEST(DataUtf16, Utf8ToUtf16ReplacesIllFormedBytes) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"Tarvelle", u"Tarvelle"},
      {"\xC3\xAD\xCE\xA3\xE2\x82\xAC", u"\u00ED\u03A3\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a\x80z", u"a\uFFFDz"},            // a stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", u"\uFFFD\uFFFD"},      // cut off
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.in;
}

TEST(DataUtf16, WellFormedTextRoundTrips) {
  const std::string text = "Ana \xC2\xB7 1 h 05 min \xF0\x9F\x8E\xA8 R&D";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text);
  EXPECT_EQ(wide_to_utf8(utf8_to_wide("a\x80z")), "a" + FFFD + "z");
}

TEST(DataUtf16, PathsFromAndToText) {
  // Text to path and back keeps every character, on every platform.
  for (const std::string text : {"Ana", "\xC3\xAD\xCE\xA3\xE2\x82\xAC", "\xF0\x9F\x8E\xA8 R&D"}) {
    EXPECT_EQ(path_text(path_from_text(text)), text);
    EXPECT_EQ(path_text(path_from_text("base") / path_from_text(text)).substr(5), text);
  }
#if defined(_WIN32)
  // Paths are UTF-16 here: ill-formed text is replaced on the way in (POSIX keeps the bytes).
  EXPECT_EQ(path_text(path_from_text("a\x80z")), "a" + FFFD + "z");
  // A file name the system allows but UTF-16 does not: an unpaired surrogate.
  EXPECT_EQ(path_text(std::filesystem::path(std::wstring{L'a', wchar_t(0xD800)})), "a" + FFFD);
#endif
}

}  // namespace
}  // namespace tarvelle
