/*
 * Makes a path absolute through the standard library, giving nullopt when that reports an error.
 */
#include <system_error>

#include "app/command_line.h"

namespace tarvelle {

std::optional<std::filesystem::path> system_full_path(const std::filesystem::path& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  return full;
}

}  // namespace tarvelle
