// JSON reading rules: parse_object with the surrogate repair, the syntax check, json_int,
// json_text, compact writing, and the public conformance suite as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "data/json.h"
#include "temp_dir.h"

namespace tarvelle {
namespace {

constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t I64_MIN = std::numeric_limits<int64_t>::min();

// With "[", "]" and 3 levels this gives [[[]]].
std::string nested(std::string_view open, std::string_view close, size_t levels) {
  std::string s;
  for (size_t i = 0; i < levels; ++i) s += open;
  for (size_t i = 0; i < levels; ++i) s += close;
  return s;
}

TEST(DataJson, RepairReplacesOnlyUnpairedSurrogateEscapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},        // a proper pair stays
      {R"({"a":"\uD83D\uDE00"})", R"({"a":"\uD83D\uDE00"})"},        // either case
      {R"({"a":"\ud83d"})", R"({"a":"\ufffd"})"},                    // lone high
      {R"({"a":"\ude00"})", R"({"a":"\ufffd"})"},                    // lone low
      {R"({"a":"\ud83d\u0041"})", R"({"a":"\ufffd\u0041"})"},        // high, then not a low
      {R"({"a":"\ud83d\ud83d\ude00"})", R"({"a":"\ufffd\ud83d\ude00"})"},
      {R"({"a":"\\ud83d"})", R"({"a":"\\ud83d"})"},                  // an escaped backslash
      {R"({"a":"\\\ud83d"})", R"({"a":"\\\ufffd"})"},
      {R"({"a":"\ue000\ud800"})", R"({"a":"\ue000\ufffd"})"},
      {R"({"a":"\u12"})", R"({"a":"\u12"})"},                        // not an escape of four digits
      {R"({"a":"\ud83d)", R"({"a":"\ufffd)"},                        // cut off after the escape
      {"{\"a\":\"x\\", "{\"a\":\"x\\"},                              // a backslash at the very end
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_surrogate_escapes(c.in), c.out) << c.in;
  }
}

TEST(DataJson, ParseObjectAcceptsOnlyObjectsAndRepairsSurrogates) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    // Member order is kept as written, and of duplicate names the last value wins. The row with a
    // NUL byte gives its length, 9, because a string built from the bare literal would end at that
    // byte.
    std::string text;
    std::optional<std::string> compact;  // none: refused
  } cases[] = {
      {R"({"a":"\ud83d\ude00"})", "{\"a\":\"\xF0\x9F\x98\x80\"}"},
      {R"({"a":"\ud83d"})", "{\"a\":\"" + replacement + "\"}"},
      {R"({"a":"\ude00"})", "{\"a\":\"" + replacement + "\"}"},
      {R"({"a":"\ud83d\u0041"})", "{\"a\":\"" + replacement + "A\"}"},
      {R"({"a":"\\ud83d"})", R"({"a":"\\ud83d"})"},
      {"  {\"b\":1,\"a\":[true,null],\"c\":{}}\n", R"({"b":1,"a":[true,null],"c":{}})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {"{}", "{}"},
      {"[]", std::nullopt},
      {"42", std::nullopt},
      {"\"text\"", std::nullopt},
      {"null", std::nullopt},
      {"{", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{\"a\":1} x", std::nullopt},
      {"{\"a\":1}{}", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},                 // a byte-order mark is not white space
      {"{\"a\":\"\xFF\"}", std::nullopt},              // invalid UTF-8
      {"{\"a\":\"\xED\xA0\xBD\"}", std::nullopt},      // a surrogate encoded in UTF-8
      {"{\"a\":\"\\x\"}", std::nullopt},
      {"{\"a\":\"\\ud83d\\x\"}", std::nullopt},         // the repair cannot mend another fault
      {"{\"a\":1,}", std::nullopt},
      {std::string("{\"a\":1}\0{", 9), std::nullopt},  // the library alone stops at a NUL byte
  };
  for (const auto& c : cases) {
    auto parsed = parse_object(c.text);
    // Fatal for the whole table, since a mismatch could otherwise lead to reading a compact text
    // that is not there.
    ASSERT_EQ(parsed.has_value(), c.compact.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(to_json_text(*parsed), *c.compact) << c.text;
    }
  }
}

// What the library's own parser makes of the text, then of its repaired copy.
std::optional<Json> library_parse(const std::string& text) {
  // The original text goes first, so the repaired copy counts only when the original does not
  // parse. A text that parses but is not an object gives none at once, without a second attempt.
  for (const std::string& attempt : {text, repair_surrogate_escapes(text)}) {
    Json value = Json::parse(attempt, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, the library reports a syntax error as a discarded value.
    if (!value.is_discarded()) return value.is_object() ? std::optional<Json>(value) : std::nullopt;
  }
  return std::nullopt;
}

// parse_object reads values with its own reader; it must give what the library gives.
void expect_same_as_library(const std::string& text, const std::string& name) {
  // Texts that the syntax check refuses are not compared here; that parse_object refuses such
  // texts is tested by its own table and by the conformance suite.
  if (!is_valid_json_syntax(text)) return;  // the library alone takes a NUL byte for the end
  auto ours = parse_object(text);
  auto theirs = library_parse(text);
  ASSERT_EQ(ours.has_value(), theirs.has_value()) << name;
  if (ours) {
    EXPECT_EQ(to_json_text(*ours), to_json_text(*theirs)) << name;
  }
}

TEST(DataJson, ReadsValuesAsTheLibraryDoes) {
  std::string many = "{";
  // Forty members under 25 names, so k0 to k14 come twice: k0 is first 0 and then 25. The member
  // added below makes k3 come a third time, with a further duplicate nested inside it, and also
  // takes up the trailing comma.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
  many += "\"k3\":{\"x\":[1,{\"x\":2,\"x\":[3]}]}}";
  // The number rows sit where the kind of value changes: 9223372036854775807 is the largest signed
  // 64-bit integer, 18446744073709551615 the largest unsigned one, and one more than that becomes
  // a double. Others are at or below the smallest doubles.
  const std::string cases[] = {
      R"({"n":[0,-0,1,-1,1.5,-1.5,1E2,1e-2,0.1e-2,-0e0,1e308,-1e308,2.2250738585072014e-308,4.9e-324,1e-320]})",
      R"({"n":[1e-400,-1e-400,0.00000e-999999999999,123456789012345678901,-123456789012345678901]})",
      R"({"n":[9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616]})",
      R"({"n":[-9223372036854775808,-9223372036854775809,1.7976931348623157e308,0.0000000000000000001e327]})",
      R"({"s":["\"\\\/\b\f\n\r\t","\u0000\u001f\u0041\u00e9\u20ac\uffff","\ud83d\ude00\uDBFF\uDFFF"]})",
      R"({"s":["\ud83d","\ude00","\ud83d\u0041","\ud83d\ud83d\ude00","\\ud83d","x\ud800"]})",
      "{\"s\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\",\"\xE2\x82\xAC\":1}",
      R"({"a":1,"b":2,"a":3,"c":{"a":1,"a":{"z":0}},"b":null})",
      R"({"":{"":[[],{},[{}]]}," ":true,"f":false,"n":null})",
      many,
  };
  for (const auto& text : cases) expect_same_as_library(text, text);

  const std::filesystem::path folder = std::filesystem::path(TARVELLE_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
  // The table above has already been compared at this point, so a missing suite skips only the
  // files.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "JSON conformance suite not found at " << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string text = test::read_file(entry.path());
    // Wrapped into an object, so that arrays and scalars are read too.
    expect_same_as_library("{\"v\":" + text + "}", entry.path().filename().string());
  }
}

TEST(DataJson, DeepNestingIsRefusedByTheParserButNeverCrashesTheCheck) {
  // The enclosing object is a level too: MAX_JSON_DEPTH - 1 arrays reach the limit exactly and
  // pass, one more array goes over it and is refused.
  auto in_object = [](size_t levels) { return "{\"a\":" + nested("[", "]", levels) + "}"; };
  EXPECT_TRUE(parse_object(in_object(MAX_JSON_DEPTH - 1)).has_value());  // with the object: the limit
  EXPECT_FALSE(parse_object(in_object(MAX_JSON_DEPTH)).has_value());
  EXPECT_FALSE(parse_object(nested("{\"a\":", "}", 200000)).has_value());

  // The syntax check is iterative and sets no limit of its own.
  EXPECT_TRUE(is_valid_json_syntax(nested("[", "]", 200000)));
  // Brackets that are never closed: the check has to get to the end of the text and refuse it for
  // the levels still open.
  EXPECT_FALSE(is_valid_json_syntax(std::string(200000, '[')));
}

TEST(DataJson, HugeNumbers) {
  auto doc = parse_object(R"({"wide":123456789012345678901234567890,"u":18446744073709551615,"f":-1e300,"tiny":1e-400})");
  ASSERT_TRUE(doc);
  // Too large even for an unsigned 64-bit integer, so the value is held as a double, and json_int
  // clamps it to the end of its range. "u" is held exactly but does not fit a signed integer, so
  // it is clamped as well.
  EXPECT_EQ(json_int(*doc, "wide"), I64_MAX);
  EXPECT_EQ(json_int(*doc, "u"), I64_MAX);
  EXPECT_EQ(json_int(*doc, "f"), I64_MIN);
  EXPECT_EQ(json_int(*doc, "tiny"), 0);
  // Writing shows how each number was held: "wide" has lost digits as a double, "u" is unchanged,
  // and 1e-400, too small for a double, has become 0.0 without the document being refused.
  EXPECT_EQ(to_json_text(*doc), R"({"wide":1.2345678901234568e+29,"u":18446744073709551615,"f":-1e+300,"tiny":0.0})");
  // Beyond the double range the parser refuses the document (it could not write it back);
  // the syntax check, which only vouches for the page's copy, accepts it.
  for (const std::string& text : std::vector<std::string>{R"({"n":1e400})", R"({"n":-1e400})", "{\"n\":1" + std::string(400, '0') + "}"}) {
    // The third text is a 1 with 400 zeros: a number can leave the double range without having an
    // exponent.
    EXPECT_FALSE(parse_object(text).has_value()) << text;
    EXPECT_TRUE(is_valid_json_syntax(text)) << text;
  }
}

TEST(DataJson, SyntaxCheckTestsEscapesForFormOnly) {
  struct Case {
    // Among the refused rows, one ends right after a backslash, and the bytes F4 90 80 80 would
    // stand for a code point above U+10FFFF, the last one there is.
    std::string text;
    bool valid;
  } cases[] = {
      {R"({"a":"\ud83d"})", true},  // pairing is not checked
      {R"(["\ude00\ud83d"])", true},
      {R"(["\u00e9\/\b\f\n\r\t\"\\"])", true},
      {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]", true},
      {" \t\r\n{\"a\" : [ 1 , -0.5e+3 , 0E-2 , true , false , null ] } \n", true},
      {"0", true},
      {"-0", true},
      {"\"\"", true},
      {R"(["\u12"])", false},
      {R"(["\u12G4"])", false},
      {R"(["\x"])", false},
      {R"(["\)", false},
      {"[\"a\nb\"]", false},  // raw control character
      {"[\"\xFF\"]", false},
      {"[\"\xC0\x80\"]", false},  // overlong
      {"[\"\xF4\x90\x80\x80\"]", false},
      {"[\"abc]", false},
      {"01", false},
      {"-", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"1e+", false},
      {"+1", false},
      {"tru", false},
      {"nul", false},
      {"[1,]", false},
      {"[,1]", false},
      {"{\"a\" 1}", false},
      {"{1:2}", false},
      {"{\"a\":1,}", false},
      {"[1] [2]", false},
      {"[1}", false},
      {"{\"a\":1]", false},
      {"", false},
      {" ", false},
      {"\xEF\xBB\xBF{}", false},
      {"{}\xC2\xA0", false},  // no-break space is not JSON white space
      {std::string("[1]\0", 4), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_json_syntax(c.text), c.valid) << c.text;
  }
}

TEST(DataJson, JsonIntTable) {
  auto doc = parse_object(R"({"spaced":" 42 ","plus":"+7","minus":"-3","frac":"4.5","f":4.9,"nf":-4.9,
    "t":true,"n":null,"arr":[1],"obj":{"a":1},"i":-12,"max":"9223372036854775807",
    "over":"9223372036854775808","min":"-9223372036854775808","under":"-9223372036854775809",
    "empty":"","sign":"-","inner":"4 2","hex":"0x10","zeros":"007","tab":"\t5\n","e":1e3,
    "bigf":9.3e18,"smallf":-9.3e18,"exact":-9223372036854775808})");
  ASSERT_TRUE(doc);
  struct Case {
    const char* member;
    int64_t value;
  } cases[] = {
      {"spaced", 42}, {"plus", 7},           {"minus", -3},          {"frac", 0},        {"f", 4},
      {"nf", -4},     {"t", 0},              {"n", 0},               {"arr", 0},         {"obj", 0},
      {"i", -12},     {"max", I64_MAX},      {"over", 0},            {"min", I64_MIN},   {"under", 0},
      {"empty", 0},   {"sign", 0},           {"inner", 0},           {"hex", 0},         {"zeros", 7},
      {"tab", 5},     {"e", 1000},           {"bigf", I64_MAX},      {"smallf", I64_MIN}, {"exact", I64_MIN},
      {"absent", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_int(*doc, c.member), c.value) << c.member;
  }
  // A null pointer stands for an absent member, which is why "absent" in the table gives 0 too.
  EXPECT_EQ(json_int(nullptr), 0);
  // JSON text cannot express NaN, so the value is built by hand. Converting NaN to an integer is
  // undefined in C++, so json_int must deal with it before any conversion.
  const Json nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(json_int(&nan), 0);
}

// A string comes back without quotes and null as empty text; every other kind comes back as its
// compact JSON, with members in written order.
TEST(DataJson, JsonTextTable) {
  auto doc = parse_object(R"({"s":"abc","n":null,"i":12,"t":true,"f":false,"neg":-17,"frac":17.5,
    "arr":[1,"a"],"obj":{"b":1,"a":2},"empty":""})");
  ASSERT_TRUE(doc);
  struct Case {
    const char* member;
    std::string text;
  } cases[] = {
      {"s", "abc"},     {"n", ""},        {"i", "12"},
      {"t", "true"},    {"f", "false"},   {"neg", "-17"},
      {"frac", "17.5"}, {"arr", "[1,\"a\"]"}, {"obj", "{\"b\":1,\"a\":2}"},
      {"empty", ""},    {"absent", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_text(*doc, c.member), c.text) << c.member;
  }
  EXPECT_EQ(json_text(nullptr), "");
  // Looking for a member in something that is not an object gives null instead of an exception.
  EXPECT_EQ(json_member(Json::array(), "a"), nullptr);
}

TEST(DataJson, CompactWritingNeverThrowsOnInvalidUtf8) {
  Json value = Json::object();
  // The literal is split because a hexadecimal escape takes in all the hex digits that follow, and
  // b is one. By default the library throws when writing invalid UTF-8; here each bad byte must
  // come out as U+FFFD, and "z" stays ahead of "a".
  value["z"] = std::string("a\xFF" "b");
  value["a"] = std::string("\xC3");
  EXPECT_EQ(to_json_text(value), "{\"z\":\"a\xEF\xBF\xBD" "b\",\"a\":\"\xEF\xBF\xBD\"}");
}

TEST(DataJson, Utf8Table) {
  // The valid rows include the last code point of all, U+10FFFF, as F4 8F BF BF. C0, C1, E0 80 and
  // F0 80 start overlong forms, and F5 lies beyond the range. The row with eight plain letters
  // makes sure that a fault straight after a longer ASCII run is still found.
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii text that is longer than eight bytes", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF", true},
      {"\xED\x9F\xBF", true},  // U+D7FF
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x80\x80", false},
      {"\xF0\x80\x80\x80", false},
      {"\xED\xA0\x80", false},  // U+D800
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},
      {"abcdefgh\xC3", false},  // cut off
      {"\xE2\x82", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    // Printed through gtest because the bytes may not be valid text.
    EXPECT_EQ(is_well_formed_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

// The public conformance suite: y_ must be accepted, n_ refused, i_ must only not crash.
TEST(DataJson, ConformanceSuite) {
  const std::filesystem::path folder = std::filesystem::path(TARVELLE_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "JSON conformance suite not found at " << folder;
  // n_ cases that the surrogate repair rightly turns into valid objects (none so far: every
  // n_ case with a broken escape has a fault besides the pairing).
  const std::vector<std::string> repaired_into_validity = {};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  // Directory order is not specified; sorting keeps the order of failures the same from run to
  // run.
  std::sort(files.begin(), files.end());
  size_t yes = 0, no = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    const std::string text = test::read_file(file);
    // Both readers run before the name is looked at, so the i_ files, which match neither branch
    // below, are still tried for crashes.
    const bool syntax = is_valid_json_syntax(text);
    const auto object = parse_object(text);
    auto first = text.find_first_not_of(" \t\r\n");
    // parse_object takes only objects, so a valid file that holds an array or a scalar is expected
    // to pass the syntax check alone.
    const bool is_object_text = first != std::string::npos && text[first] == '{';
    if (name.starts_with("y_")) {
      ++yes;
      EXPECT_TRUE(syntax) << name;
      if (is_object_text) {
        EXPECT_TRUE(object.has_value()) << name;
      }
    } else if (name.starts_with("n_")) {
      ++no;
      EXPECT_FALSE(syntax) << name;
      bool allowed = std::find(repaired_into_validity.begin(), repaired_into_validity.end(), name) !=
                     repaired_into_validity.end();
      if (!allowed) {
        EXPECT_FALSE(object.has_value()) << name;
      }
    }
  }
  // Without these lower bounds, an empty or incomplete folder would pass with hardly anything
  // checked.
  EXPECT_GT(yes, 50u);
  EXPECT_GT(no, 150u);
}

}  // namespace
}  // namespace tarvelle
