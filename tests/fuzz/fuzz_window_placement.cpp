// window.txt on any bytes: never crashes, and a placement it reads is written back as text
// that reads as the same placement.
#include <cstdint>
#include <string_view>

#include "app/window_placement.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto placement = tarvelle::parse_window_placement(text);
  if (!placement) return 0;
  const auto again = tarvelle::parse_window_placement(
      tarvelle::format_window_placement(placement->rect, placement->maximized));
  fuzz::check(again && again->rect == placement->rect && again->maximized == placement->maximized);
  return 0;
}
