#pragma once
// Plain pictures and rectangles, shared by the drawing code, the core and every desktop.
#include <cstdint>
#include <vector>

namespace tarvelle {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size&) const = default;
};

// One drawn icon: size x size pixels, straight (not premultiplied) BGRA, top row first.
struct IconImage {
  int32_t size = 0;
  std::vector<uint8_t> bgra;
  bool empty() const { return size <= 0 || bgra.size() != static_cast<size_t>(size) * size * 4; }
  bool operator==(const IconImage&) const = default;
};

}  // namespace tarvelle
