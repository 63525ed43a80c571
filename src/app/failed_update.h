#pragma once
// update-failed.txt, which the installer leaves beside the program when a silent update fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

// The installer leaves this file beside the program when a silent update fails, before it
// starts the old program again: "version=<v>" and "exit=<code>" lines, UTF-16LE or UTF-8.
inline constexpr std::string_view FAILED_UPDATE_MARKER = "update-failed.txt";
struct FailedUpdate {
  std::optional<std::string> version;  // only a plain version text, fit to show
  std::optional<uint32_t> exit_code;
};
// Whatever the bytes are: what cannot be read is simply not known.
FailedUpdate parse_failed_update(std::string_view bytes);

}  // namespace tarvelle
