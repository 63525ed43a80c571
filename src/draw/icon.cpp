// Stand-in until the icon drawing lands: no icon can be drawn.
#include "draw/icon.h"

namespace tarvelle {

std::optional<IconImage> create_program_icon(int, const ThemeColors&) { return std::nullopt; }
std::expected<std::vector<uint8_t>, std::string> build_icon_file(const ThemeColors&) {
  return std::unexpected(std::string("not drawn"));
}
std::string icon_file_name(const ThemeColors&) { return "icon3-.ico"; }

}  // namespace tarvelle
