#pragma once
// window.txt, the window's placement at its last hide or quit.
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop.h"

namespace tarvelle {

// window.txt: five comma-separated signed 32-bit integers, white space around each allowed.
struct StoredPlacement {
  Rect rect;
  bool maximized = false;
};
std::optional<StoredPlacement> parse_window_placement(std::string_view text);
std::string format_window_placement(const Rect& rect, bool maximized);

}  // namespace tarvelle
