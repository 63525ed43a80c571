#pragma once
// The program icon drawn in the theme colours, and the six-image .ico file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "draw/picture.h"
#include "data/settings.h"

namespace tarvelle {

inline constexpr std::array<int, 6> ICON_FILE_SIZES = {256, 64, 48, 32, 24, 16};

// The picture at size x size pixels, straight BGRA rows top first; none when drawing fails.
std::optional<IconImage> create_program_icon(int size, const ThemeColors& theme);
// The bytes of the icon file, or failure (the PNG step).
[[nodiscard]] Result<std::vector<uint8_t>> build_icon_file(const ThemeColors& theme);
// "icon3-" + accent, accent2, on as six lower-case hex digits each + ".ico".
std::string icon_file_name(const ThemeColors& theme);

// The icon of the Linux launcher entries: one PNG picture (the icon theme and the desktop entry
// rules take PNG, SVG or XPM, not .ico), named like the icon file with ".png".
inline constexpr int SHORTCUT_ICON_SIZE = 256;
[[nodiscard]] Result<std::vector<uint8_t>> build_icon_png(int size, const ThemeColors& theme);
std::string icon_png_file_name(const ThemeColors& theme);

// The same picture as a scalable SVG document (the icon theme's "scalable" size).
std::string build_icon_svg(const ThemeColors& theme);

}  // namespace tarvelle
