// The JSON reading and writing rules of the host, over nlohmann::ordered_json.
#include "data/json.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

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

std::optional<Json> parse_exactly(std::string_view text) {
  try {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (...) {  // only allocation failures remain with exceptions off
    return std::nullopt;
  }
}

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

bool is_valid_json_syntax(std::string_view text) { return scan_json(text, std::numeric_limits<size_t>::max()); }

std::optional<Json> parse_object(std::string_view text) {
  // Deeper documents are refused: printing, copying and comparing values recurse per level.
  // The repair never changes what the syntax check sees, so one check serves both attempts.
  if (!scan_json(text, MAX_JSON_DEPTH)) return std::nullopt;
  auto value = parse_exactly(text);
  if (!value) value = parse_exactly(repair_surrogate_escapes(text));
  if (!value || !value->is_object()) return std::nullopt;
  return value;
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
