// window.txt: the window's last placement, read from whatever bytes the file holds.
#include "app/window_placement.h"

#include "app/number_text.h"

namespace tarvelle {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<StoredPlacement> parse_window_placement(std::string_view text) {
  int32_t values[5] = {};
  size_t count = 0;
  for (;;) {
    size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    // A sixth piece is refused before it could be written past the end of values.
    if (count == 5) return std::nullopt;
    auto value = parse_i32(trim(piece));
    if (!value) return std::nullopt;
    values[count++] = *value;
    // The last piece has no comma after it, so "1,2,3,4,1" ends here with a count of 5, while a
    // trailing comma leaves a sixth piece and is refused.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (count != 5) return std::nullopt;
  // Only 1 means maximized; 0, 2 or -1 are accepted and read as not maximized.
  return StoredPlacement{{values[0], values[1], values[2], values[3]}, values[4] == 1};
}

// Writes the form parse_window_placement reads, such as "100,50,1200,800,1".
std::string format_window_placement(const Rect& rect, bool maximized) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.width) + "," +
         std::to_string(rect.height) + "," + (maximized ? "1" : "0");
}

}  // namespace tarvelle
