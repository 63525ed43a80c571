// The JSON reading and writing rules of the host, over nlohmann::ordered_json.
#include "data/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvelle {

namespace {

bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hex_value(unsigned char c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The value of "\uXXXX" starting at p (p[0] is the backslash), or -1 when p does not start one.
long unicode_escape_at(std::string_view text, size_t p) {
  if (p + 6 > text.size() || text[p] != '\\' || text[p + 1] != 'u') return -1;
  unsigned v = 0;
  for (size_t i = p + 2; i < p + 6; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!is_hex(c)) return -1;
    v = v * 16 + hex_value(c);
  }
  return static_cast<long>(v);
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at p (its first byte is not ASCII), or 0.
// Overlong forms, encoded surrogates and values above U+10FFFF are not well-formed.
size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  size_t left = static_cast<size_t>(end - p);
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && is_continuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] > 0x9F) return 0;  // U+D800..U+DFFF
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Bytes that stand for themselves inside a string: printable ASCII but the quote and backslash.
constexpr auto plain_string_byte = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

bool is_json_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// An iterative syntax check over bytes (RFC 8259): no recursion, so any nesting is safe.
class SyntaxScanner {
 public:
  SyntaxScanner(std::string_view text, size_t max_depth)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()), max_depth_(max_depth) {}

  bool run() {
    skip_space();
    for (;;) {
      // A value is expected here.
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (c == '{' || c == '[') {
        if (stack_.size() >= max_depth_) return false;
        stack_.push_back(static_cast<char>(c));
        ++p_;
        skip_space();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          stack_.pop_back();
        } else {
          if (c == '{' && !member_name()) return false;
          continue;
        }
      } else if (c == '"') {
        ++p_;
        if (!string_rest()) return false;
      } else if (c == '-' || is_digit(c)) {
        if (!number()) return false;
      } else if (!literal()) {
        return false;
      }
      // After a value: close containers until one wants another element.
      bool another = false;
      while (!another) {
        skip_space();
        if (stack_.empty()) return p_ == end_;
        if (p_ == end_) return false;
        char top = stack_.back();
        if (*p_ == ',') {
          ++p_;
          skip_space();
          if (top == '{' && !member_name()) return false;
          another = true;
        } else if (*p_ == (top == '{' ? '}' : ']')) {
          ++p_;
          stack_.pop_back();
        } else {
          return false;
        }
      }
    }
  }

 private:
  void skip_space() {
    while (p_ < end_ && is_json_space(*p_)) ++p_;
  }

  // A member's name and its colon; leaves the scanner before the member's value.
  bool member_name() {
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    if (!string_rest()) return false;
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    return true;
  }

  // The rest of a string after its opening quote, closing quote included.
  bool string_rest() {
    while (p_ < end_) {
      while (p_ < end_ && plain_string_byte[*p_]) ++p_;  // the common case, a byte at a time
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (end_ - p_ < 2) return false;
        unsigned char e = p_[1];
        if (e == 'u') {
          if (end_ - p_ < 6) return false;
          for (int i = 2; i < 6; ++i) {
            if (!is_hex(p_[i])) return false;
          }
          p_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          p_ += 2;
        } else {
          return false;
        }
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else {
        size_t n = utf8_sequence_length(p_, end_);
        if (n == 0) return false;
        p_ += n;
      }
    }
    return false;
  }

  bool number() {
    if (*p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (is_digit(*p_)) {
      while (p_ < end_ && is_digit(*p_)) ++p_;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    return true;
  }

  bool literal() {
    for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      if (static_cast<size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0) {
        p_ += word.size();
        return true;
      }
    }
    return false;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  size_t max_depth_;
  std::string stack_;  // '{' or '[' per open container
};

bool scan_json(std::string_view text, size_t max_depth) { return SyntaxScanner(text, max_depth).run(); }

// Builds the value of a text that passed the syntax check, in one pass. The library's own parser
// reads a byte at a time through a token buffer and grows each object a member at a time (its
// member pairs, with their const names, are copied, subtrees and all, at every growth); this
// reader takes runs of plain bytes at once and builds every object at its final size.
// Unpaired surrogate escapes read as U+FFFD, which is what parsing the repaired copy gives.
class ValueReader {
 public:
  explicit ValueReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> run() {
    skip_space();
    for (;;) {
      if (p_ == end_) return std::nullopt;
      char c = *p_;
      Json value;
      if (c == '{' || c == '[') {
        ++p_;
        open(c == '{');
        skip_space();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          value = close();
        } else {
          if (c == '{' && !member_name()) return std::nullopt;
          continue;
        }
      } else if (c == '"') {
        ++p_;
        std::string text;
        if (!string_rest(text)) return std::nullopt;
        value = std::move(text);
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (!number(value)) return std::nullopt;
      } else if (!literal(value)) {
        return std::nullopt;
      }
      // Place the value, closing every container that ends after it.
      for (;;) {
        if (stack_.empty()) {
          skip_space();
          if (p_ != end_) return std::nullopt;
          return value;
        }
        Frame& frame = stack_.back();
        if (frame.object) {
          members_.emplace_back(std::move(frame.key), std::move(value));
        } else {
          elements_.push_back(std::move(value));
        }
        skip_space();
        if (p_ == end_) return std::nullopt;
        if (*p_ == ',') {
          ++p_;
          skip_space();
          if (frame.object && !member_name()) return std::nullopt;
          break;
        }
        if (*p_ != (frame.object ? '}' : ']')) return std::nullopt;
        ++p_;
        value = close();
      }
    }
  }

 private:
  using Member = std::pair<std::string, Json>;
  // An open container. Its members or elements so far sit at the end of members_ or elements_,
  // from first on: one buffer serves every container, so none needs a growing buffer of its own.
  struct Frame {
    bool object;
    size_t first;
    std::string key;  // the name of the member whose value comes next
  };

  void open(bool object) { stack_.push_back(Frame{object, object ? members_.size() : elements_.size(), {}}); }

  // The innermost container, finished.
  Json close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (!frame.object) {
      Json array = Json::array();
      auto& slots = array.get_ref<Json::array_t&>();
      slots.reserve(elements_.size() - frame.first);
      for (size_t i = frame.first; i < elements_.size(); ++i) slots.push_back(std::move(elements_[i]));
      elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(frame.first), elements_.end());
      return array;
    }
    drop_duplicates(frame.first);
    Json object = Json::object();
    auto& slots = static_cast<std::vector<std::pair<const std::string, Json>>&>(object.get_ref<Json::object_t&>());
    slots.reserve(members_.size() - frame.first);
    for (size_t i = frame.first; i < members_.size(); ++i) {
      slots.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(frame.first), members_.end());
    return object;
  }

  // Among members_[from...], a later member of the same name replaces the earlier one's value,
  // in the earlier's place, as the library's own parser (and the page's) reads duplicates.
  void drop_duplicates(size_t from) {
    const size_t n = members_.size() - from;
    if (n < 2) return;
    auto name = [&](size_t i) -> const std::string& { return members_[from + i].first; };
    std::vector<size_t> first(n);
    bool any = false;
    if (n <= 16) {
      for (size_t i = 0; i < n; ++i) {
        first[i] = i;
        for (size_t j = 0; j < i; ++j) {
          if (first[j] == j && name(j) == name(i)) {
            first[i] = j;
            any = true;
            break;
          }
        }
      }
    } else {
      std::unordered_map<std::string_view, size_t> seen;
      seen.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        auto [it, inserted] = seen.emplace(name(i), i);
        first[i] = it->second;
        any = any || !inserted;
      }
    }
    if (!any) return;
    for (size_t i = 0; i < n; ++i) {
      if (first[i] != i) members_[from + first[i]].second = std::move(members_[from + i].second);
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      if (first[i] != i) continue;
      if (kept != i) members_[from + kept] = std::move(members_[from + i]);
      ++kept;
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(from + kept), members_.end());
  }

  void skip_space() {
    while (p_ < end_ && is_json_space(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool member_name() {
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    if (!string_rest(stack_.back().key)) return false;
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    return true;
  }

  // "\uXXXX" at p_, or -1.
  long escape_value() const {
    return unicode_escape_at(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
  }

  // The rest of a string after its opening quote; the syntax check has vouched for its bytes.
  bool string_rest(std::string& out) {
    out.clear();
    for (;;) {
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
      out.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      if (end_ - p_ < 2) return false;
      char e = p_[1];
      if (e != 'u') {
        static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        size_t at = from.find(e);
        if (at == std::string_view::npos) return false;
        out += to[at];
        p_ += 2;
        continue;
      }
      long v = escape_value();
      if (v < 0) return false;
      p_ += 6;
      if (v >= 0xD800 && v <= 0xDBFF) {
        long low = escape_value();
        if (low >= 0xDC00 && low <= 0xDFFF) {
          p_ += 6;
          v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
        } else {
          v = 0xFFFD;
        }
      } else if (v >= 0xDC00 && v <= 0xDFFF) {
        v = 0xFFFD;
      }
      append_utf8_code_point(out, static_cast<char32_t>(v));
    }
  }

  // Integers as 64-bit (non-negative ones unsigned), everything else as a double, as the
  // library reads them. A number beyond the double range fails: it could not be written back.
  bool number(Json& value) {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    const char* digits_end = p_;
    bool integral = true;
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (digits == digits_end) return false;
    if (integral) {
      if (negative) {
        int64_t v = 0;
        auto [ptr, ec] = std::from_chars(start, digits_end, v);
        if (ec == std::errc() && ptr == digits_end) {
          value = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        auto [ptr, ec] = std::from_chars(digits, digits_end, v);
        if (ec == std::errc() && ptr == digits_end) {
          value = v;
          return true;
        }
      }
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(start, p_, d);
    if (ptr != p_) return false;
    if (ec == std::errc::result_out_of_range) {
      if (!underflows(std::string_view(digits, static_cast<size_t>(p_ - digits)))) return false;
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      return false;
    }
    value = d;
    return true;
  }

  // Whether a number too far from 1 for a double lies below 1 in magnitude (it then reads as
  // zero) rather than above (it overflows). text is the number without its sign.
  static bool underflows(std::string_view text) {
    int64_t lead = 0;  // the decimal exponent of the first significant digit, before the exponent part
    size_t i = 0;
    size_t int_digits = 0;
    while (i < text.size() && text[i] == '0') ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++int_digits;
    if (int_digits > 0) {
      lead = static_cast<int64_t>(int_digits) - 1;
    } else {
      if (i < text.size() && text[i] == '.') ++i;
      int64_t zeros = 0;
      while (i < text.size() && text[i] == '0') ++i, ++zeros;
      lead = -(zeros + 1);
    }
    size_t e = text.find_first_of("eE");
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
      size_t j = e + 1;
      bool minus = j < text.size() && text[j] == '-';
      if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
      for (; j < text.size(); ++j) exponent = std::min<int64_t>(exponent * 10 + (text[j] - '0'), 1000000000);
      if (minus) exponent = -exponent;
    }
    return lead + exponent < 0;
  }

  bool literal(Json& value) {
    auto left = static_cast<size_t>(end_ - p_);
    if (left >= 4 && std::memcmp(p_, "true", 4) == 0) {
      value = true;
      p_ += 4;
    } else if (left >= 5 && std::memcmp(p_, "false", 5) == 0) {
      value = false;
      p_ += 5;
    } else if (left >= 4 && std::memcmp(p_, "null", 4) == 0) {
      value = nullptr;
      p_ += 4;
    } else {
      return false;
    }
    return true;
  }

  const char* p_;
  const char* end_;
  std::vector<Frame> stack_;
  std::vector<Member> members_;
  std::vector<Json> elements_;
};

bool is_space_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool is_well_formed_utf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto end = p + bytes.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t n = utf8_sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

void append_utf8_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string repair_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t slash = text.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, slash - i));
    i = slash;
    long v = unicode_escape_at(text, i);
    if (v >= 0xD800) {
      if (v <= 0xDBFF) {
        long low = unicode_escape_at(text, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.append(text.substr(i, 12));
          i += 12;
          continue;
        }
      } else if (v >= 0xE000) {
        out.append("\\u");
        i += 2;
        continue;
      }
      out.append("\\ufffd");
      i += 6;
      continue;
    }
    // Any other escape travels with the character after it, so "\\" never starts an escape.
    out.append(text.substr(i, 2));
    i += 2;
  }
  return out;
}

bool is_valid_json_syntax(std::string_view text, size_t max_depth) { return scan_json(text, max_depth); }

std::optional<Json> parse_object(std::string_view text) {
  // Deeper documents are refused: printing, copying and comparing values recurse per level.
  // The reader takes unpaired surrogate escapes as U+FFFD: the value that a failed first parse
  // followed by a parse of repair_surrogate_escapes (text) gives.
  if (!scan_json(text, MAX_JSON_DEPTH)) return std::nullopt;
  try {
    auto value = ValueReader(text).run();
    if (!value || !value->is_object()) return std::nullopt;
    return value;
  } catch (...) {  // only allocation failures are left to throw
    return std::nullopt;
  }
}

std::string to_json_text(const Json& value) {
  try {
    // Invalid UTF-8 inside a string becomes U+FFFD instead of an error.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    return {};
  }
}

const Json* json_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string json_text(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get_ref<const std::string&>();
  return to_json_text(*value);
}

std::optional<int64_t> parse_int64(std::string_view text) {
  while (!text.empty() && is_space_ascii(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space_ascii(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the lowest value fits.
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (char c : text) {
    if (!is_digit(static_cast<unsigned char>(c))) return std::nullopt;
    int digit = c - '0';
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return value;
}

int64_t json_int(const Json* value) {
  constexpr int64_t highest = std::numeric_limits<int64_t>::max();
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    auto u = value->get<uint64_t>();
    return u > static_cast<uint64_t>(highest) ? highest : static_cast<int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number_float()) {
    double d = value->get<double>();
    if (std::isnan(d)) return 0;
    if (d >= 0x1p63) return highest;
    if (d <= -0x1p63) return lowest;
    return static_cast<int64_t>(std::trunc(d));
  }
  if (value->is_string()) return parse_int64(value->get_ref<const std::string&>()).value_or(0);
  return 0;
}

}  // namespace tarvelle
