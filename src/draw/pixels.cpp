// Straight and premultiplied alpha, as drawing libraries and icon files want them.
#include "draw/raster.h"

namespace tarvelle {

void unpremultiply_bgra(std::span<uint8_t> pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned a = pixels[i + 3];
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Rounded to nearest, clamped: a premultiplied channel never exceeds alpha in valid
      // data, but a damaged buffer must not wrap around.
      const unsigned v = a == 0 ? 0 : (pixels[i + c] * 255u + a / 2) / a;
      pixels[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

void premultiply_bgra(std::span<uint8_t> pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned a = pixels[i + 3];
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Exact rounding of v * a / 255, so a straight value made from premultiplied data
      // comes back to the very same premultiplied byte.
      const unsigned t = pixels[i + c] * a + 128;
      pixels[i + c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
  }
}

}  // namespace tarvelle
