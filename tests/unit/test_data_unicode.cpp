#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/unicode.h"

#if defined(TARVELLE_TEST_WITH_ICU)
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

using namespace tarvelle;

namespace {

std::string utf8(char32_t cp) {
  std::string out;
  append_utf8_code_point(out, cp);
  return out;
}

}  // namespace

TEST(LowerCase, FullMappingAndFinalSigma) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\Users\\Ana\\AppData\\Roaming\\Tarvelle", "c:\\users\\ana\\appdata\\roaming\\tarvelle"},
      {"\u0130", "i\u0307"},                 // İ takes two code points, no Turkish rule
      {"\u1E9E", "\u00DF"},                  // capital sharp s
      {"\u2126", "\u03C9"},                  // ohm sign
      {"\U00010400", "\U00010428"},          // Deseret, outside the first plane
      {"\u03A3", "\u03C3"},                  // alone: no letter before it
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // at a word's end
      {"\u03A3\u039F\u03A6", "\u03C3\u03BF\u03C6"},              // at a word's start
      {"\u039F\u03A3.", "\u03BF\u03C2."},     // ignorable after it: still final
      {"\u039F.\u03A3", "\u03BF.\u03C2"},     // ignorable between the letter and it
      {"\u039F\u03A3.A", "\u03BF\u03C3.a"},   // a letter follows past the full stop
      {"1\u03A3", "1\u03C3"},                 // a digit is no cased letter
      {"\xFF\xC3", "\uFFFD\uFFFD"},           // ill-formed input, one replacement per piece
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

TEST(Utf16, ConversionsReplaceIllFormedInput) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } round_trips[] = {
      {"", u""},
      {"Ana \u00B7 1 h", u"Ana \u00B7 1 h"},
      {"\U0001F600", u"\U0001F600"},
      {"\u20AC\U00010348", u"\u20AC\U00010348"},
  };
  for (const auto& c : round_trips) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
    EXPECT_EQ(wide_to_utf8(utf8_to_wide(c.utf8)), c.utf8);
  }
  // Lone surrogates and swapped pairs come back as U+FFFD each.
  EXPECT_EQ(utf16_to_utf8(u"a\xD83D"), "a\uFFFD");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDE00, 0xD83D, u'b'}), "\uFFFD\uFFFD" "b");
  // UTF-8: every maximal ill-formed subpart is one U+FFFD.
  const struct {
    std::string in;
    std::u16string out;
  } ill_formed[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong lead, then a lone trail byte
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF0\x9F\x98", u"\uFFFD"},           // a cut four-byte sequence is one piece
      {"\xF0\x9F\x98" "A", u"\uFFFD" "A"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", u"\uFFFD"},
  };
  for (const auto& c : ill_formed) EXPECT_EQ(utf8_to_utf16(c.in), c.out);
}

#if defined(TARVELLE_TEST_WITH_ICU)

namespace {

std::string icu_lower(const std::string& text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

// ICU is the reference the table was checked against: every code point alone, and every code
// point in each place around a capital sigma that decides between its two small forms.
TEST(LowerCase, AgreesWithIcuForEveryCodePoint) {
  const std::string sigma = "\u03A3";
  int mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 20; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string x = utf8(cp);
    for (const std::string& text : {x, x + sigma, "A" + x + sigma, "A" + sigma + x, "A" + sigma + x + "A"}) {
      const std::string ours = to_lower_full(text);
      const std::string theirs = icu_lower(text);
      if (ours != theirs) {
        ++mismatches;
        ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(cp) << " in \"" << text << "\": " << ours
                      << " / ICU " << theirs;
      }
    }
  }
}

TEST(LowerCase, AgreesWithIcuOnIllFormedBytes) {
  std::mt19937 random(20240613);
  // Bytes from the ranges where UTF-8's rules are decided, so that most strings are ill-formed.
  const unsigned char interesting[] = {'A', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                       0xCE, 0xA3, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::uniform_int_distribution<size_t> pick(0, sizeof interesting - 1), length(1, 8);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += static_cast<char>(interesting[pick(random)]);
    ASSERT_EQ(to_lower_full(text), icu_lower(text)) << testing::PrintToString(text);
  }
}

#endif
