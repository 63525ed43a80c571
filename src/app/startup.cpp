/*
 * Derives an instance name from the data folder's text, and the window's first size and position
 * from the work area. Folder texts that differ only in letter case give the same name. The sizes
 * are scaled from 96 dpi and pass through to_pixels, and initial_window_rect centres the default
 * size unless a stored placement is usable.
 */
#include "app/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "data/error.h"
#include "data/lower_case.h"

namespace tarvelle {

uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // Read as unsigned so that bytes from 0x80 up are not sign-extended into the hash.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string instance_name_for(std::string_view data_dir_text) {
  // Ill-formed UTF-8 becomes U+FFFD on the way in, so the hash sees well-formed text only.
  const std::string lowered = to_lower_full(data_dir_text);
  // Room for the 16 digits of a 64-bit value and the zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fnv1a64(lowered)));
  return std::string("Tarvelle-") + hex;
}

int32_t to_pixels(double value) {
  if (std::isnan(value)) return 0;
  // Converting a double outside the target's range is undefined, so the limits are handled before
  // the cast.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // truncates toward zero
}

WindowSizes compute_window_sizes(const WorkArea& work) {
  const double scale = work.dpi / 96.0;
  WindowSizes sizes;
  // At 144 dpi the scale is 1.5; for a width of 1920, min(1920, 1766.4) gives 1766.
  sizes.default_size.width = to_pixels(std::min(1280.0 * scale, 0.92 * work.area.width));
  sizes.default_size.height = to_pixels(std::min(820.0 * scale, 0.92 * work.area.height));
  // The minimum never exceeds the default: at 96 dpi and a width of 900, 860 drops to 828.
  sizes.min_track_size.width = std::min(to_pixels(860.0 * scale), sizes.default_size.width);
  sizes.min_track_size.height = std::min(to_pixels(580.0 * scale), sizes.default_size.height);
  return sizes;
}

Rect initial_window_rect(const Desktop& desktop, const std::optional<StoredPlacement>& stored, const WorkArea& work,
                         Size default_size, bool& restore_maximized) {
  if (stored && stored->rect.width >= 1 && stored->rect.height >= 1 && desktop.rect_on_a_monitor(stored->rect)) {
    // Written only on this path; otherwise the caller's value stays.
    restore_maximized = stored->maximized;
    return stored->rect;
  }
  // Centred in the work area; 64-bit so that a hostile work area cannot overflow.
  auto centre = [](int32_t origin, int32_t extent, int32_t size) {
    int64_t pos = int64_t{origin} + (int64_t{extent} - size) / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(pos, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  return {centre(work.area.left, work.area.width, default_size.width),
          centre(work.area.top, work.area.height, default_size.height), default_size.width, default_size.height};
}

}  // namespace tarvelle
