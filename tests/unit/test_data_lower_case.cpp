#include <gtest/gtest.h>

#include <string>

#include "data/json.h"
#include "data/lower_case.h"

#if defined(TARVELLE_TEST_WITH_ICU)
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

using namespace tarvelle;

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
      {"\xFF\xC3", "\uFFFD\uFFFD"},           // ill-formed input is replaced, never a crash
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

#if defined(TARVELLE_TEST_WITH_ICU)

namespace {

std::string utf8(char32_t cp) {
  std::string out;
  append_utf8_code_point(out, cp);
  return out;
}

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

#endif
